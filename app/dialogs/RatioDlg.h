// The JPEG 2000 compression ratio dialog that Save As shows before every JPC or JP2 save.
#pragma once

#include "platform/dialog/Dialog.h"
#include "res/dialogs/DialogIds.h"

class CRatioDlg : public CDialog {
 public:
  enum { IDD = IDD_RATIO };
  static constexpr int kMinRatio = 1;
  static constexpr int kMaxRatio = 300;
  static constexpr int kDefaultRatio = 50;

  explicit CRatioDlg(CWnd* pParent = nullptr);

  // The ratio to save with: the preset unless the user pressed OK on another position.
  int m_nRatio;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) override;
};
