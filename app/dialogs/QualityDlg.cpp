/*
 * Lets the user pick a quality on a slider. The label follows the slider's messages, while
 * m_nQuality changes only when the dialog data is saved.
 */
#include "app/dialogs/QualityDlg.h"

#include "app/dialogs/SliderLabel.h"
#include "res/dialogs/SettingsDialogs.h"

CQualityDlg::CQualityDlg(CWnd* pParent) : CDialog(QualityDialogTemplate(), pParent), m_nQuality(kDefaultQuality) {}

BOOL CQualityDlg::OnInitDialog() {
  HWND slider = GetDlgItem(IDC_SLIDER)->GetSafeHwnd();
  // The range goes first because the trackbar limits a position to its current range.
  SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(kMinQuality, kMaxQuality));
  SendMessageA(slider, TBM_SETPOS, TRUE, m_nQuality);
  ShowSliderPosition(*this);
  return CDialog::OnInitDialog();
}

void CQualityDlg::OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) {
  if (pScrollBar && pScrollBar->GetDlgCtrlID() == IDC_SLIDER) ShowSliderPosition(*this);
  CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CQualityDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // The loading direction needs nothing here, as OnInitDialog has already placed the slider.
  if (pDX->m_bSaveAndValidate) m_nQuality = static_cast<int>(SendDlgItemMessage(IDC_SLIDER, TBM_GETPOS));
}
