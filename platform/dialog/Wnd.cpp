/*
 * Keeps the state of dialog controls and answers window messages from it. SendMessageA turns a
 * handle back into its object and calls the virtual SendMessage; buttons and sliders handle their
 * own messages there and leave the rest to CWnd. The setters store the new state first and then
 * call NotifyChanged, so the owning dialog sees the finished change.
 */
#include "platform/dialog/Wnd.h"

#include "platform/dialog/Dialog.h"
#include "platform/dialog/DialogTemplate.h"

LRESULT CWnd::SendMessage(UINT message, WPARAM /*wParam*/, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      SetWindowText(reinterpret_cast<const char*>(lParam));
      return TRUE;
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(m_strText.size());
    default:
      return 0;
  }
}

void CWnd::SetWindowText(const char* text) {
  const std::string value = text ? text : "";
  // Setting the same text again doesn't notify the dialog, which also ends a loop where a change
  // handler writes the text back.
  if (value == m_strText) return;
  m_strText = value;
  NotifyChanged();
}

void CWnd::NotifyChanged() {
  if (m_pOwnerDialog) m_pOwnerDialog->ControlChanged(*this);
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return 0;
  return CWnd::FromHandle(hwnd)->SendMessage(message, wParam, lParam);
}

LRESULT CButton::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_GETCHECK:
      return m_nCheck;
    case BM_SETCHECK:
      SetCheck(static_cast<int>(wParam));
      return 0;
    default:
      return CWnd::SendMessage(message, wParam, lParam);
  }
}

void CButton::SetCheck(int check) {
  if (check == m_nCheck) return;
  m_nCheck = check;
  NotifyChanged();
}

bool CButton::IsRadioButton() const {
  // The kind is a number in the low four bits, not a set of flags: 0x0009 contains the bit of
  // 0x0001, so the whole value must be compared.
  const DWORD kind = m_dwStyle & BS_TYPEMASK;
  return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

bool CButton::IsDefaultButton() const { return (m_dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON; }
bool CButton::IsGroupBox() const { return (m_dwStyle & BS_TYPEMASK) == BS_GROUPBOX; }

LRESULT CSliderCtrl::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case TBM_GETPOS:
      return m_nPos;
    case TBM_GETRANGEMIN:
      return m_nMin;
    case TBM_GETRANGEMAX:
      return m_nMax;
    case TBM_SETPOS:
      // Stored before SetPos, which may notify the dialog, and kept even when the position stays
      // the same.
      m_bRedrawRequested = wParam != 0;
      SetPos(static_cast<int>(lParam));
      return 0;
    case TBM_SETRANGE:
      // The cast to short keeps the sign of each 16-bit half: 0xFFF6 becomes -10, not 65526.
      SetRange(static_cast<short>(LOWORD(static_cast<DWORD>(lParam))),
               static_cast<short>(HIWORD(static_cast<DWORD>(lParam))), wParam != 0);
      return 0;
    case TBM_SETRANGEMIN:
      SetRange(static_cast<int>(lParam), m_nMax, wParam != 0);
      return 0;
    case TBM_SETRANGEMAX:
      SetRange(m_nMin, static_cast<int>(lParam), wParam != 0);
      return 0;
    case TBM_SETPAGESIZE: {
      const int previous = m_nPageSize;
      m_nPageSize = static_cast<int>(lParam);
      return previous;
    }
    case TBM_GETPAGESIZE:
      return m_nPageSize;
    case TBM_SETLINESIZE: {
      const int previous = m_nLineSize;
      m_nLineSize = static_cast<int>(lParam);
      return previous;
    }
    case TBM_GETLINESIZE:
      return m_nLineSize;
    default:
      return CWnd::SendMessage(message, wParam, lParam);
  }
}

int CSliderCtrl::Clamp(int pos) const {
  if (pos < m_nMin) return m_nMin;
  if (pos > m_nMax) return m_nMax;
  return pos;
}

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL bRedraw) {
  m_nMin = nMin;
  // A reversed range collapses to its lower bound, so 10 to 5 becomes 10 to 10 and Clamp always
  // has a valid range.
  m_nMax = nMax < nMin ? nMin : nMax;
  // Replaces a page size set earlier. A range of 0 to 100 gives 20; 0 to 3 gives 0, which is
  // raised to 1.
  m_nPageSize = (m_nMax - m_nMin) / 5;
  if (m_nPageSize < 1) m_nPageSize = 1;
  m_nPos = Clamp(m_nPos);
  m_bRedrawRequested = bRedraw != FALSE;
  NotifyChanged();
}

void CSliderCtrl::SetPos(int nPos) {
  const int value = Clamp(nPos);
  if (value == m_nPos) return;
  m_nPos = value;
  NotifyChanged();
}
