// The JPEG 2000 compression ratio dialog that Save As shows before every JPC or JP2 save.
#pragma once

#include "dialogs/SliderDlg.h"
#include "res/dialogs/DialogIds.h"

class CRatioDlg : public CSliderDlg {
 public:
  enum { IDD = IDD_RATIO };
  static constexpr int kMinRatio = 1;
  static constexpr int kMaxRatio = 300;
  static constexpr int kDefaultRatio = 50;

  explicit CRatioDlg(CWnd* pParent = nullptr);

  // The ratio to save with: the preset unless the user pressed OK on another position.
  int m_nRatio;
};
