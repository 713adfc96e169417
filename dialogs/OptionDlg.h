// The Option dialog: which library reads and writes JPG files.
#pragma once

#include "platform/dialog/Dialog.h"
#include "res/dialogs/DialogIds.h"

class COptionDlg : public CDialog {
 public:
  enum { IDD = IDD_OPTION };
  explicit COptionDlg(CWnd* pParent = nullptr);

  // Index of the checked button of the group at IDC_RADIO_IJG: 0 IJG, 1 OrvoJpegLib, -1 none.
  int m_nJpegLib;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};
