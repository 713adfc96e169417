// A child frame of the MDI frame: one window in the MDI area that holds a view of a document.
#pragma once

#include <QString>

#include "platform/qt/FrameWnd.h"

class QMdiSubWindow;
class CMDIFrameWnd;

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
  // False from the frame's making until it is first shown: a document still being read has no
  // say in the main window's title and menus.
  bool HasOpened() const { return m_bOpened; }
  // The document's title, with ":n" when the document has more than one frame.
  void OnUpdateFrameTitle();
  QString GetTitle() const;
  void SetWindowNumber(int n) { m_nWindow = n; }

 private:
  CMDIFrameWnd* m_pMDIFrame = nullptr;
  CView* m_pView = nullptr;
  CDocument* m_pDocument = nullptr;
  CDocTemplate* m_pTemplate = nullptr;
  int m_nWindow = 0;
  bool m_bOpened = false;
};
