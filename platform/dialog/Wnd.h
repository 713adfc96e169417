// Windows as the dialogs see them: a dialog and each of its controls is a CWnd that holds the
// state a real window would show (text, check state, a slider's range and position). A host
// renders that state and feeds the user's actions back; the dialog code runs the same under
// every host.
#pragma once

#include <cstdint>
#include <string>

#include "platform/CString.h"
#include "platform/Host.h"  // HWND
#include "platform/Types.h"
#include "platform/dialog/CmdTarget.h"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr WORD LOWORD(DWORD value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(DWORD value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

// Messages the control models answer.
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_USER = 0x0400;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGE = WM_USER + 6;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
constexpr UINT TBM_GETLINESIZE = WM_USER + 24;

// Check states of buttons.
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;

// Scroll codes of WM_HSCROLL from a slider.
constexpr UINT TB_LINEUP = 0;
constexpr UINT TB_LINEDOWN = 1;
constexpr UINT TB_PAGEUP = 2;
constexpr UINT TB_PAGEDOWN = 3;
constexpr UINT TB_THUMBPOSITION = 4;
constexpr UINT TB_THUMBTRACK = 5;
constexpr UINT TB_TOP = 6;
constexpr UINT TB_BOTTOM = 7;
constexpr UINT TB_ENDTRACK = 8;

class CDialog;

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  ~CWnd() override = default;

  // The window's handle is the object itself; SendMessageA takes it back.
  HWND GetSafeHwnd() const { return const_cast<CWnd*>(this); }
  static CWnd* FromHandle(HWND hwnd) { return static_cast<CWnd*>(hwnd); }

  // Messages that the model answers (text, check state, slider range and position); 0 for others.
  virtual LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  void SetWindowText(const char* text);
  void GetWindowText(CString& text) const { text = CString(m_strText); }
  const std::string& GetText() const { return m_strText; }
  int GetDlgCtrlID() const { return m_nID; }
  CWnd* GetParent() const { return m_pParentWnd; }
  BOOL IsWindowEnabled() const { return m_bEnabled; }

  // A control's template data: its window class ("Button", "Static", "msctls_trackbar32"),
  // styles and place in dialog units.
  const std::string& GetClassName() const { return m_strClass; }
  DWORD GetStyle() const { return m_dwStyle; }
  int m_x = 0, m_y = 0, m_cx = 0, m_cy = 0;

 protected:
  friend class CDialog;
  // Tells the dialog that owns this control (if any) that the control's state changed.
  void NotifyChanged();

  int m_nID = 0;
  std::string m_strClass;
  std::string m_strText;
  DWORD m_dwStyle = 0;
  bool m_bEnabled = true;
  CWnd* m_pParentWnd = nullptr;
  CDialog* m_pOwnerDialog = nullptr;
};

// The window-system call the slider dialogs use.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A push button, radio button, check box or group box; kind by its style.
class CButton : public CWnd {
 public:
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) override;
  int GetCheck() const { return m_nCheck; }
  void SetCheck(int check);
  bool IsRadioButton() const;
  bool IsDefaultButton() const;
  bool IsGroupBox() const;

 private:
  int m_nCheck = BST_UNCHECKED;
};

class CStatic : public CWnd {};

// A slider (trackbar). Fresh, it runs from 0 to 100 at position 0 with line size 1 and page
// size a fifth of the range; the position always stays inside the range.
class CSliderCtrl : public CWnd {
 public:
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) override;
  void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
  void GetRange(int& nMin, int& nMax) const {
    nMin = m_nMin;
    nMax = m_nMax;
  }
  int GetRangeMin() const { return m_nMin; }
  int GetRangeMax() const { return m_nMax; }
  void SetPos(int nPos);
  int GetPos() const { return m_nPos; }
  int GetLineSize() const { return m_nLineSize; }
  int GetPageSize() const { return m_nPageSize; }
  // Whether the last range or position change asked for a redraw (what a host may repaint).
  bool m_bRedrawRequested = false;

 private:
  int Clamp(int pos) const;
  int m_nMin = 0;
  int m_nMax = 100;
  int m_nPos = 0;
  int m_nLineSize = 1;
  int m_nPageSize = 20;
};
