/*
 * Runs a modal dialog on control models instead of real windows. DoModal builds the models from
 * the template, loads them through OnInitDialog and passes the dialog to the host, which feeds
 * user actions back in. Those actions change the models first and then call the virtual handlers,
 * so a handler reads the new state. EndDialog only records the result and tells the observer; once
 * m_bEnded is set, the user actions do nothing.
 */
#include "platform/dialog/Dialog.h"

#include <cstring>

#include "platform/Host.h"

// The template is kept by address, so it must outlive the dialog. No controls exist until DoModal
// runs.
CDialog::CDialog(const DialogTemplate& dialogTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(dialogTemplate.id), m_pParentWnd(pParentWnd), m_pTemplate(&dialogTemplate) {}

CDialog::~CDialog() = default;

void CDialog::CreateControls() {
  // Each run starts with fresh models, so control pointers kept from an earlier DoModal are
  // dangling.
  m_controls.clear();
  m_nID = static_cast<int>(m_nIDTemplate);
  m_strClass = "#32770";  // the dialog window class
  m_strText = m_pTemplate->caption;
  m_dwStyle = m_pTemplate->style;
  m_x = m_pTemplate->x;
  m_y = m_pTemplate->y;
  m_cx = m_pTemplate->cx;
  m_cy = m_pTemplate->cy;
  m_pOwnerDialog = nullptr;  // the caption's own changes are not a control's
  for (const DialogControlTemplate& item : m_pTemplate->controls) {
    std::unique_ptr<CWnd> control;
    if (item.windowClass == WC_BUTTON) {
      control = std::make_unique<CButton>();
    } else if (item.windowClass == TRACKBAR_CLASS) {
      control = std::make_unique<CSliderCtrl>();
    } else if (item.windowClass == WC_STATIC) {
      control = std::make_unique<CStatic>();
    } else {
      control = std::make_unique<CWnd>();
    }
    control->m_nID = item.id;
    control->m_strClass = item.windowClass;
    control->m_strText = item.text;
    control->m_dwStyle = item.style;
    control->m_bEnabled = (item.style & WS_DISABLED) == 0;
    control->m_x = item.x;
    control->m_y = item.y;
    control->m_cx = item.cx;
    control->m_cy = item.cy;
    control->m_pParentWnd = this;
    // Set after the fields above, which are written directly, so that later changes can be
    // reported to this dialog.
    control->m_pOwnerDialog = this;
    m_controls.push_back(std::move(control));
  }
}

INT_PTR CDialog::DoModal() {
  // Cleared so that the same object can be run again.
  m_bEnded = false;
  m_nModalResult = IDCANCEL;
  CreateControls();
  OnInitDialog();
  // OnInitDialog may already have ended the dialog; the host is then not called.
  const INT_PTR hostResult = m_bEnded ? m_nModalResult : Host().DoModalDialog(*this);
  // A result given to EndDialog takes precedence over the host's return value.
  return m_bEnded ? m_nModalResult : hostResult;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed exchange leaves the dialog open.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange* /*pDX*/) {}

void CDialog::OnHScroll(UINT /*nSBCode*/, UINT /*nPos*/, CWnd* /*pScrollBar*/) {}

void CDialog::EndDialog(int nResult) {
  // State is set before the observer is told, so IsEnded and GetModalResult are already right
  // inside DialogEnded.
  m_bEnded = true;
  m_nModalResult = nResult;
  if (m_pObserver) m_pObserver->DialogEnded(*this, nResult);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return dx.Failed() ? FALSE : TRUE;
}

CWnd* CDialog::GetDlgItem(int nID) const {
  // With duplicate ids the first control in template order is found.
  for (const auto& control : m_controls) {
    if (control->GetDlgCtrlID() == nID) return control.get();
  }
  return nullptr;
}

void CDialog::SetDlgItemText(int nID, const char* text) {
  if (CWnd* control = GetDlgItem(nID)) control->SetWindowText(text);
}

CString CDialog::GetDlgItemText(int nID) const {
  CString text;
  if (const CWnd* control = GetDlgItem(nID)) control->GetWindowText(text);
  return text;
}

LRESULT CDialog::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* control = GetDlgItem(nID);
  return control ? control->SendMessage(message, wParam, lParam) : 0;
}

int CDialog::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const {
  for (const auto& control : m_controls) {
    const int id = control->GetDlgCtrlID();
    // Goes by id range alone, both ends included, and ignores WS_GROUP.
    if (id < nIDFirstButton || id > nIDLastButton) continue;
    const auto* button = dynamic_cast<const CButton*>(control.get());
    if (button && button->IsRadioButton() && button->GetCheck() == BST_CHECKED) return id;
  }
  return 0;
}

CSliderCtrl* CDialog::GetSlider(int nID) const { return dynamic_cast<CSliderCtrl*>(GetDlgItem(nID)); }
CButton* CDialog::GetButton(int nID) const { return dynamic_cast<CButton*>(GetDlgItem(nID)); }

// Relies on template order, not on ids. With radio buttons 10 (WS_GROUP), 11, 12 and 13
// (WS_GROUP), asking for 12 walks back to 10 and gives 10, 11, 12; with fromStart it gives just
// 12.
std::vector<CButton*> CDialog::RadioGroup(int nID, bool fromStart) const {
  std::vector<CButton*> group;
  size_t index = 0;
  while (index < m_controls.size() && m_controls[index]->GetDlgCtrlID() != nID) ++index;
  if (index == m_controls.size()) return group;
  auto isRadio = [this](size_t i) {
    const auto* button = dynamic_cast<const CButton*>(m_controls[i].get());
    return button && button->IsRadioButton();
  };
  if (!isRadio(index)) return group;
  size_t first = index;
  if (!fromStart) {
    // Back to the button that starts the group.
    while (first > 0 && (m_controls[first]->GetStyle() & WS_GROUP) == 0 && isRadio(first - 1)) --first;
  }
  for (size_t i = first; i < m_controls.size() && isRadio(i); ++i) {
    // The first button usually carries WS_GROUP itself, so only a later one ends the group.
    if (i != first && (m_controls[i]->GetStyle() & WS_GROUP) != 0) break;
    group.push_back(static_cast<CButton*>(m_controls[i].get()));
  }
  return group;
}

void CDialog::ClickButton(int nID) {
  if (m_bEnded) return;
  CWnd* control = GetDlgItem(nID);
  if (!control || !control->IsWindowEnabled()) return;
  auto* button = dynamic_cast<CButton*>(control);
  if (!button) return;
  if (button->IsGroupBox()) return;
  // The button kind is a number in the low style bits, not a set of flags, so it is masked and
  // compared whole.
  const DWORD kind = button->GetStyle() & BS_TYPEMASK;
  if (kind == BS_AUTORADIOBUTTON) {
    for (CButton* member : RadioGroup(nID, false)) member->SetCheck(member == button ? BST_CHECKED : BST_UNCHECKED);
  } else if (kind == BS_AUTOCHECKBOX) {
    button->SetCheck(button->GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  }
  if (nID == IDOK) {
    OnOK();
  } else if (nID == IDCANCEL) {
    OnCancel();
  } else {
    OnCmdMsg(static_cast<UINT>(nID));
  }
}

// If the default button exists but is disabled, Enter does nothing, since ClickButton ignores it.
// OnOK is called directly only when no button is marked default and there is no IDOK control.
void CDialog::PressEnter() {
  if (m_bEnded) return;
  int defaultId = IDOK;
  for (const auto& control : m_controls) {
    const auto* button = dynamic_cast<const CButton*>(control.get());
    if (button && button->IsDefaultButton()) {
      defaultId = button->GetDlgCtrlID();
      break;
    }
  }
  if (GetDlgItem(defaultId)) {
    ClickButton(defaultId);
  } else if (defaultId == IDOK) {
    OnOK();
  }
}

void CDialog::PressEscape() {
  if (m_bEnded) return;
  const CWnd* cancel = GetDlgItem(IDCANCEL);
  // A disabled Cancel button blocks Escape; a missing one does not.
  if (cancel && !cancel->IsWindowEnabled()) return;
  OnCancel();
}

void CDialog::CloseBox() {
  if (m_bEnded) return;
  OnCancel();
}

void CDialog::SendHScroll(CSliderCtrl& slider, UINT nSBCode) {
  // The position is read back from the slider, so the handler gets the value after clamping. A
  // negative one wraps in the cast: -5 arrives as 4294967291 and must be cast back to int.
  OnHScroll(nSBCode, static_cast<UINT>(slider.GetPos()), &slider);
}

void CDialog::MoveSlider(int nID, int nPos, UINT nSBCode) {
  if (m_bEnded) return;
  CSliderCtrl* slider = GetSlider(nID);
  if (!slider || !slider->IsWindowEnabled()) return;
  slider->SetPos(nPos);
  SendHScroll(*slider, nSBCode);
}

// From position 50 with page size 10, TB_PAGEDOWN moves to 60, then OnHScroll gets TB_PAGEDOWN and
// TB_ENDTRACK, both with 60.
void CDialog::ScrollSlider(int nID, UINT nSBCode) {
  if (m_bEnded) return;
  CSliderCtrl* slider = GetSlider(nID);
  if (!slider || !slider->IsWindowEnabled()) return;
  const int pos = slider->GetPos();
  switch (nSBCode) {
    case TB_LINEUP:
      slider->SetPos(pos - slider->GetLineSize());
      break;
    case TB_LINEDOWN:
      slider->SetPos(pos + slider->GetLineSize());
      break;
    case TB_PAGEUP:
      slider->SetPos(pos - slider->GetPageSize());
      break;
    case TB_PAGEDOWN:
      slider->SetPos(pos + slider->GetPageSize());
      break;
    case TB_TOP:
      slider->SetPos(slider->GetRangeMin());
      break;
    case TB_BOTTOM:
      slider->SetPos(slider->GetRangeMax());
      break;
    default:
      break;
  }
  SendHScroll(*slider, nSBCode);
  // A caller that passes TB_ENDTRACK itself moves nothing and causes a single notification.
  if (nSBCode != TB_ENDTRACK) SendHScroll(*slider, TB_ENDTRACK);
}

void CDialog::ControlChanged(CWnd& control) {
  if (m_pObserver) m_pObserver->ControlChanged(*this, control);
}

// The value is an index within the group, not an id: 1 checks the second button. Loading a value
// outside the group clears every button.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
  const std::vector<CButton*> group = pDX->m_pDlgWnd->RadioGroup(nIDC, true);
  if (pDX->m_bSaveAndValidate) {
    // Stays -1 also when nIDC is missing or not a radio button, as the group is then empty.
    value = -1;
    for (size_t i = 0; i < group.size(); ++i) {
      if (group[i]->GetCheck() == BST_CHECKED) {
        value = static_cast<int>(i);
        break;
      }
    }
  } else {
    for (size_t i = 0; i < group.size(); ++i) {
      group[i]->SetCheck(static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED);
    }
  }
}
