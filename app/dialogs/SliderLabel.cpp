/*
 * Keeps the number beside a slider in step with its current position.
 */
#include "app/dialogs/SliderLabel.h"

#include "res/dialogs/DialogIds.h"

void ShowSliderPosition(CDialog& dialog) {
  CString text;
  text.Format("%d", static_cast<int>(dialog.SendDlgItemMessage(IDC_SLIDER, TBM_GETPOS)));
  dialog.SetDlgItemText(IDC_VALUE, text);
}
