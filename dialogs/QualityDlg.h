// The JPEG quality dialog that Save As shows before every JPG save.
#pragma once

#include "dialogs/SliderDlg.h"
#include "res/dialogs/DialogIds.h"
#include "res/dialogs/SaveRanges.h"

class CQualityDlg : public CSliderDlg {
 public:
  enum { IDD = IDD_QUALITY };

  explicit CQualityDlg(CWnd* pParent = nullptr);

  // The quality to save with: the preset unless the user pressed OK on another position.
  int m_nQuality;
};
