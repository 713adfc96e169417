// The main frame of a multiple-document program, on a QMainWindow with a QMdiArea.
#pragma once

#include <memory>
#include <vector>

#include "platform/qt/FrameWnd.h"

class QAction;
class QMdiArea;
class QMenu;
class CFrameMenus;
class CMDIChildWnd;
class CStatusBar;
class CToolBar;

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
  UINT GetMenuResourceId() const;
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
  void ChildActivated();
  void ChildDestroyed(CMDIChildWnd* pChild);
  void UpdateFrameTitle();

  QMdiArea* m_pMdiArea = nullptr;
  CToolBar* m_pToolBar = nullptr;
  CStatusBar* m_pStatusBar = nullptr;
  std::unique_ptr<CFrameMenus> m_pMenus;
  std::vector<CMDIChildWnd*> m_children;
  CMDIChildWnd* m_pActiveChild = nullptr;
  bool m_bClosing = false;

  DECLARE_MESSAGE_MAP()
};
