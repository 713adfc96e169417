// Frames: the MDI main frame on a QMainWindow with a QMdiArea, and the MDI child frames in it.
#pragma once

#include <QPointer>
#include <QWidget>

#include <map>
#include <vector>

#include "platform/dialog/DialogTemplate.h"
#include "platform/dialog/Document.h"
#include "platform/dialog/Wnd.h"
#include "platform/qt/RuntimeClass.h"
#include "res/Resources.h"

class QAction;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QWidget;
class CControlBar;
class CDocTemplate;
class CMDIChildWnd;
class CStatusBar;
class CToolBar;
class CView;
class MainWindowWidget;
class ChildWindowWidget;

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

// Show states.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;

struct CREATESTRUCT {
  DWORD style = 0;
  const char* lpszName = nullptr;
  int x = 0, y = 0, cx = 0, cy = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
};

class CFrameWnd : public CWnd {
 public:
  CFrameWnd();
  ~CFrameWnd() override;

  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  // Creates the window from resource nIDResource: its menu, accelerators, icon and title.
  virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) = 0;
  // The creation message: 0 to go on, -1 to fail the creation.
  virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
  // The close box (and Exit for the main frame).
  virtual void OnClose() = 0;

  void EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle; }
  DWORD GetDockingStyle() const { return m_dwDockStyle; }
  void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0);

  virtual CView* GetActiveView() const { return nullptr; }
  virtual CDocument* GetActiveDocument() const;
  void SetMessageText(const char* text);
  void SetMessageText(UINT nID);

  QWidget* GetWidget() const { return m_pWidget; }
  UINT GetResourceId() const { return m_nIDResource; }
  const CREATESTRUCT& GetCreateStruct() const { return m_cs; }
  BOOL ShowWindow(int nCmdShow);
  void UpdateWindow();

 protected:
  QPointer<QWidget> m_pWidget;
  UINT m_nIDResource = 0;
  DWORD m_dwDockStyle = 0;
  CREATESTRUCT m_cs;
};

// The main frame of a multiple-document program.
class CMDIFrameWnd : public CFrameWnd {
 public:
  CMDIFrameWnd();
  ~CMDIFrameWnd() override;

  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  void OnClose() override;

  // Commands go to the active child frame (its view, document and itself), then here, then to
  // the application.
  BOOL OnCmdMsg(UINT nID) override;
  BOOL HasCommandHandler(UINT nID) const override;
  // Runs a command from a menu, a toolbar button or an accelerator, then brings the enabled
  // states of menus and buttons up to date.
  void OnCommand(UINT nID);

  CMDIChildWnd* MDIGetActive() const;
  std::vector<CMDIChildWnd*> GetChildFrames() const;
  void MDIActivate(CMDIChildWnd* pChild);
  void MDICascade();
  void MDITile();
  void MDIIconArrange();
  void OnWindowNew();

  // The menu bar on show: the active child's menu, else the frame's own.
  UINT GetMenuResourceId() const { return m_nCurrentMenu; }
  QMenu* FindMenu(const char* title) const;
  std::vector<QAction*> CommandActions(UINT nID) const;
  QMdiArea* GetMdiArea() const { return m_pMdiArea; }
  CStatusBar* GetStatusBar() const { return m_pStatusBar; }
  CToolBar* GetToolBar() const { return m_pToolBar; }
  // Enables every menu item and toolbar button whose command has a handler on the route.
  void UpdateCommandUI();
  // The prompt of a command (or the idle text for 0) into the status bar's first pane.
  void ShowPrompt(UINT nID);

 private:
  friend class CToolBar;
  friend class CStatusBar;
  friend class CMDIChildWnd;
  friend class MainWindowWidget;
  void SetMenuResource(UINT nID);
  std::vector<QMenu*>& MenusFor(UINT nID);
  void FillMenu(QMenu* menu, const std::vector<res::MenuItem>& items);
  void AboutToShowMenu(QMenu* menu);
  void ChildActivated();
  void ChildDestroyed(CMDIChildWnd* pChild);
  void UpdateFrameTitle();

  QMdiArea* m_pMdiArea = nullptr;
  CToolBar* m_pToolBar = nullptr;
  CStatusBar* m_pStatusBar = nullptr;
  UINT m_nCurrentMenu = 0;
  std::map<UINT, std::vector<QMenu*>> m_menus;
  std::vector<CMDIChildWnd*> m_children;
  CMDIChildWnd* m_pActiveChild = nullptr;
  bool m_bClosing = false;

  DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd : public CFrameWnd {
 public:
  CMDIChildWnd();
  ~CMDIChildWnd() override;

  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
  void OnClose() override;
  // Removes the frame and its view; the object is deleted.
  void DestroyWindow();

  BOOL OnCmdMsg(UINT nID) override;
  BOOL HasCommandHandler(UINT nID) const override;

  CView* GetActiveView() const override { return m_pView; }
  CDocument* GetActiveDocument() const override { return m_pDocument; }
  CDocTemplate* GetDocTemplate() const { return m_pTemplate; }
  CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }
  QMdiSubWindow* GetSubWindow() const;
  // Shows the frame (maximised when the active one is) and makes it the active child.
  void ActivateFrame(int nCmdShow = -1);
  void MDIActivate();
  // The document's title, with ":n" when the document has more than one frame.
  void OnUpdateFrameTitle();
  QString GetTitle() const;
  void SetWindowNumber(int n) { m_nWindow = n; }

 private:
  friend class ChildWindowWidget;
  CMDIFrameWnd* m_pMDIFrame = nullptr;
  CView* m_pView = nullptr;
  CDocument* m_pDocument = nullptr;
  CDocTemplate* m_pTemplate = nullptr;
  int m_nWindow = 0;
};
