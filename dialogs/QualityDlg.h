// The JPEG quality dialog that Save As shows before every JPG save.
#pragma once

#include "dialogs/SliderDlg.h"
#include "res/dialogs/DialogIds.h"

class CQualityDlg : public CSliderDlg {
 public:
  enum { IDD = IDD_QUALITY };
  static constexpr int kMinQuality = 1;
  static constexpr int kMaxQuality = 100;
  static constexpr int kDefaultQuality = 75;

  explicit CQualityDlg(CWnd* pParent = nullptr);

  // The quality to save with: the preset unless the user pressed OK on another position.
  int m_nQuality;
};
