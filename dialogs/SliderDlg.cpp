/*
 * Runs a slider whose label follows every move, while the bound value changes only when dialog
 * data is saved. The constructor just binds the reference, since the derived member is not yet
 * initialised; OnInitDialog does the first read.
 */
#include "dialogs/SliderDlg.h"

#include "res/dialogs/DialogIds.h"

CSliderDlg::CSliderDlg(const DialogTemplate& dialogTemplate, int nMin, int nMax, int& nValue, CWnd* pParent)
    : CDialog(dialogTemplate, pParent), m_nMin(nMin), m_nMax(nMax), m_nValue(nValue) {}

BOOL CSliderDlg::OnInitDialog() {
  HWND slider = GetDlgItem(IDC_SLIDER)->GetSafeHwnd();
  SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(static_cast<WORD>(m_nMin), static_cast<WORD>(m_nMax)));
  // The range must be set first: a trackbar starts at 0 to 100 and would clamp a position of 300.
  SendMessageA(slider, TBM_SETPOS, TRUE, m_nValue);
  ShowSliderPosition();
  return CDialog::OnInitDialog();
}

void CSliderDlg::OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) {
  if (pScrollBar && pScrollBar->GetDlgCtrlID() == IDC_SLIDER) ShowSliderPosition();
  CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CSliderDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (pDX->m_bSaveAndValidate) m_nValue = static_cast<int>(SendDlgItemMessage(IDC_SLIDER, TBM_GETPOS));
}

void CSliderDlg::ShowSliderPosition() {
  CString text;
  text.Format("%d", static_cast<int>(SendDlgItemMessage(IDC_SLIDER, TBM_GETPOS)));
  SetDlgItemText(IDC_VALUE, text);
}
