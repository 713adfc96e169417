// The JPEG 2000 compression ratio dialog that Save As shows before every JPC or JP2 save.
#pragma once

#include "dialogs/SliderDlg.h"
#include "res/dialogs/DialogIds.h"
#include "res/dialogs/SaveRanges.h"

class CRatioDlg : public CSliderDlg {
 public:
  enum { IDD = IDD_RATIO };

  explicit CRatioDlg(CWnd* pParent = nullptr);

  // The ratio to save with: the preset unless the user pressed OK on another position.
  int m_nRatio;
};
