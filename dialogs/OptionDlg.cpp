/*
 * Moves the checked button's index between the radio group and m_nJpegLib; -1 starts with none
 * checked.
 */
#include "dialogs/OptionDlg.h"

#include "res/dialogs/SettingsDialogs.h"

COptionDlg::COptionDlg(CWnd* pParent) : CDialog(OptionDialogTemplate(), pParent), m_nJpegLib(-1) {}

void COptionDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_RADIO_IJG, m_nJpegLib);
}
