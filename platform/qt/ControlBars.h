// Control bars of a frame: the toolbar (a QToolBar that docks on any side) and the status bar
// with its message pane and key-state indicators.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "platform/CString.h"
#include "platform/dialog/CommandIds.h"
#include "platform/dialog/DialogTemplate.h"
#include "platform/dialog/Wnd.h"

class QAction;
class QLabel;
class QMainWindow;
class QStatusBar;
class QToolBar;
class CMDIFrameWnd;

constexpr DWORD TBSTYLE_FLAT = 0x0800;
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_LEFT = CBRS_ALIGN_LEFT;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP;
constexpr DWORD CBRS_RIGHT = CBRS_ALIGN_RIGHT;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM;
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;
constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0400;
constexpr DWORD CBRS_GRIPPER = 0x00400000;

struct CRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

class CControlBar : public CWnd {
 public:
  // The sides this bar may dock on (CBRS_ALIGN_*).
  void EnableDocking(DWORD dwDockStyle);
  DWORD GetBarStyle() const { return m_dwBarStyle; }
  DWORD GetDockStyle() const { return m_dwDockStyle; }
  QWidget* GetBarWidget() const { return m_pBarWidget; }

 protected:
  friend class CFrameWnd;
  // Applies the bar's and the frame's docking sides to the widget.
  virtual void ApplyDocking(DWORD frameDockStyle);
  // The first step of creating either bar: binds it to an MDI frame that has its window, with the
  // id and style. Null, with nothing bound, when the parent is no such frame or the bar exists.
  QMainWindow* BindToFrame(CWnd* pParentWnd, DWORD dwStyle, UINT nID);
  QPointer<QWidget> m_pBarWidget;
  CMDIFrameWnd* m_pFrame = nullptr;
  DWORD m_dwBarStyle = 0;
  DWORD m_dwDockStyle = 0;
};

class CToolBar : public CControlBar {
 public:
  BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect{},
                UINT nID = AFX_IDW_TOOLBAR);
  // The buttons and images of toolbar resource nIDResource.
  BOOL LoadToolBar(UINT nIDResource);

  QToolBar* GetToolBarCtrl() const;
  int GetCount() const { return static_cast<int>(m_items.size()); }
  UINT GetItemID(int nIndex) const { return m_items[static_cast<size_t>(nIndex)]; }
  // The button of a command (null for a separator or an unknown command).
  QAction* ButtonAction(UINT nID) const;
  // What the button shows as its tooltip: the text behind '\n' of its string.
  QString ToolTipText(UINT nID) const;

 protected:
  void ApplyDocking(DWORD frameDockStyle) override;

 private:
  std::vector<UINT> m_items;
  std::vector<QAction*> m_actions;
};

// Caps Lock, Num Lock and Scroll Lock as the keyboard shows them.
struct KeyLockState {
  bool caps = false;
  bool num = false;
  bool scroll = false;
};
// The keyboard's lock indicators where the window system tells them (X11), else nothing.
std::optional<KeyLockState> QueryKeyLockState();
// Tests replace what the keyboard reports (nullopt: ask the keyboard again).
void SetKeyLockStateForTesting(std::optional<KeyLockState> state);

class CStatusBar : public CControlBar {
 public:
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
  // One pane per id: ID_SEPARATOR is the message pane, the others show their string while on.
  BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);

  int GetCount() const { return static_cast<int>(m_ids.size()); }
  UINT GetItemID(int nIndex) const { return m_ids[static_cast<size_t>(nIndex)]; }
  CString GetPaneText(int nIndex) const;
  BOOL SetPaneText(int nIndex, const char* text);
  QStatusBar* GetStatusBarCtrl() const;
  // Reads the keyboard's lock state into the indicator panes.
  void UpdateIndicators();

 private:
  std::vector<UINT> m_ids;
  std::vector<QLabel*> m_panes;
};
