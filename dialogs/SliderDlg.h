// What the quality and ratio dialogs share: a slider (IDC_SLIDER) over a range, a label
// (IDC_VALUE) that shows its position, and a member that receives the position on OK only.
#pragma once

#include "platform/dialog/Dialog.h"

class CSliderDlg : public CDialog {
 protected:
  // nValue is the derived dialog's member; it is read when the dialog starts and written on OK.
  CSliderDlg(const DialogTemplate& dialogTemplate, int nMin, int nMax, int& nValue, CWnd* pParent);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) override;

 private:
  // The slider's position, as "%d", into the label.
  void ShowSliderPosition();

  int m_nMin;
  int m_nMax;
  int& m_nValue;
};
