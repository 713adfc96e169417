/*
 * Lets the user pick a compression ratio on a slider; scrolling updates the label, and m_nRatio is
 * read back only when the dialog data is saved.
 */
#include "app/dialogs/RatioDlg.h"

#include "app/dialogs/SliderLabel.h"
#include "res/dialogs/SettingsDialogs.h"

CRatioDlg::CRatioDlg(CWnd* pParent) : CDialog(RatioDialogTemplate(), pParent), m_nRatio(kDefaultRatio) {}

BOOL CRatioDlg::OnInitDialog() {
  HWND slider = GetDlgItem(IDC_SLIDER)->GetSafeHwnd();
  // Set before the position, which the trackbar would otherwise limit to its earlier range.
  SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(kMinRatio, kMaxRatio));
  SendMessageA(slider, TBM_SETPOS, TRUE, m_nRatio);
  ShowSliderPosition(*this);
  return CDialog::OnInitDialog();
}

void CRatioDlg::OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) {
  // Scroll messages from other controls, or with no control, leave the label alone.
  if (pScrollBar && pScrollBar->GetDlgCtrlID() == IDC_SLIDER) ShowSliderPosition(*this);
  CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CRatioDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (pDX->m_bSaveAndValidate) m_nRatio = static_cast<int>(SendDlgItemMessage(IDC_SLIDER, TBM_GETPOS));
}
