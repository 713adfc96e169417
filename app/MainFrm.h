// CMainFrame: the main window, with the toolbar and the status bar.
#pragma once

#include "platform/qt/ControlBars.h"
#include "platform/qt/MDIFrameWnd.h"

class CMainFrame : public CMDIFrameWnd {
 public:
  CMainFrame() = default;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  CStatusBar m_wndStatusBar;
  CToolBar m_wndToolBar;

 protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
};
