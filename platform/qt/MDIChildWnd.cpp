/*
 * Builds one child window of the MDI area around a view made from a runtime class, and takes both
 * down again. LoadFrame makes the view and window and lists the frame with the main frame;
 * ActivateFrame then shows it and makes it the active child. OnClose ends it, through the document
 * when this is its last frame and otherwise through DestroyWindow. Frame and widget point at each
 * other, so the frame clears the widget's pointer before it goes, while its own is a QPointer that
 * empties itself.
 */
#include "platform/qt/MDIChildWnd.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>

#include "platform/qt/ChildSystemMenu.h"
#include "platform/qt/ChildWindowWidget.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/MdiArrangement.h"
#include "platform/qt/QtResources.h"
#include "platform/qt/QtText.h"
#include "platform/qt/View.h"
#include "platform/qt/WinApp.h"

CMDIChildWnd::CMDIChildWnd() = default;

CMDIChildWnd::~CMDIChildWnd() {
  if (auto* window = static_cast<ChildWindowWidget*>(m_pWidget.data())) window->m_pFrame = nullptr;
}

QMdiSubWindow* CMDIChildWnd::GetSubWindow() const { return static_cast<QMdiSubWindow*>(m_pWidget.data()); }

// Every failure returns before the window is made and before the frame enters m_children, so a
// failed frame leaves no widget, view or list entry to undo.
BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  m_pMDIFrame = dynamic_cast<CMDIFrameWnd*>(pParentWnd);
  if (!m_pMDIFrame || !m_pMDIFrame->GetMdiArea() || !pContext || !pContext->m_pNewViewClass) return FALSE;
  m_nIDResource = nIDResource;
  m_cs = CREATESTRUCT{dwDefaultStyle, nullptr, 0, 0, 0, 0};
  if (!PreCreateWindow(m_cs)) return FALSE;
  CCmdTarget* object = pContext->m_pNewViewClass->CreateObject();
  auto* view = dynamic_cast<CView*>(object);
  if (!view) {
    delete object;
    return FALSE;
  }
  auto* window = new ChildWindowWidget(this);
  m_pWidget = window;
  m_pView = view;
  m_pDocument = pContext->m_pCurrentDoc;
  m_pTemplate = pContext->m_pNewDocTemplate;
  window->setWidget(view->Create(window, m_pDocument, this));
  QIcon icon = LoadIconResource(nIDResource);
  // Without an icon of its own the window shows the toolkit's default one.
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  window->setWindowIcon(icon);
  // Closing must not delete the widget, because DestroyWindow decides when it goes and uses it
  // until then.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  m_pMDIFrame->GetMdiArea()->addSubWindow(window);
  // Maximising or restoring the child changes the main window's title.
  QObject::connect(window, &QMdiSubWindow::windowStateChanged, window,
                   [frame = m_pMDIFrame] { frame->UpdateFrameTitle(); });
  // The window menu's commands have their prompts too.
  if (QMenu* systemMenu = window->systemMenu()) {
    // The handlers below capture this local copy rather than the child frame, which can be gone
    // while the menu still exists.
    CMDIFrameWnd* mainFrame = m_pMDIFrame;
    ShapeSystemMenu(window, systemMenu, mainFrame->GetMdiArea());
    QObject::connect(systemMenu, &QMenu::hovered, systemMenu,
                     [mainFrame](QAction* action) { mainFrame->ShowPrompt(SystemCommandOf(action)); });
    QObject::connect(systemMenu, &QMenu::aboutToHide, systemMenu, [mainFrame] { mainFrame->ShowPrompt(0); });
  }
  m_pMDIFrame->m_children.push_back(this);
  return TRUE;
}

QString CMDIChildWnd::GetTitle() const { return m_pWidget ? m_pWidget->windowTitle() : QString(); }

void CMDIChildWnd::OnUpdateFrameTitle() {
  if (!m_pWidget || !m_pDocument) return;
  QString title = QtText(m_pDocument->GetTitle().str());
  // The number appears only while the document has several frames: a document "Plan" is titled
  // "Plan:2" in window 2, and plain "Plan" once one frame is left.
  if (m_pTemplate && m_pTemplate->GetFrames(m_pDocument).size() > 1) title += QStringLiteral(":%1").arg(m_nWindow);
  m_pWidget->setWindowTitle(title);
  if (m_pMDIFrame) m_pMDIFrame->UpdateFrameTitle();
}

void CMDIChildWnd::ActivateFrame(int nCmdShow) {
  QMdiSubWindow* window = GetSubWindow();
  if (!window || !m_pMDIFrame) return;
  CMDIChildWnd* active = m_pMDIFrame->MDIGetActive();
  // A frame that is already active is left out, so activating it again with the default -1 does
  // not change its size.
  const bool maximized = active && active != this && active->GetSubWindow() && active->GetSubWindow()->isMaximized();
  if (nCmdShow == SW_SHOWMAXIMIZED || (nCmdShow == -1 && maximized)) {
    window->showMaximized();
  } else if (!window->isVisible()) {
    // A new window comes in below and to the right of the one before, as cascading places them.
    const int index = static_cast<int>(m_pMDIFrame->GetChildFrames().size()) - 1;
    // LoadFrame has already listed this frame, so the count less one is a place from zero: with
    // three frames listed, the newest gets index 2.
    window->setGeometry(CascadePlace(m_pMDIFrame->GetMdiArea()->viewport()->size(), index, window->style()));
    window->show();
  }
  // Set before MDIActivate, since ChildActivated passes over frames that have not opened.
  m_bOpened = true;
  MDIActivate();
}

void CMDIChildWnd::MDIActivate() {
  if (m_pMDIFrame) m_pMDIFrame->MDIActivate(this);
}

void CMDIChildWnd::OnClose() {
  // Closing a document's last frame closes the document.
  if (m_pDocument && m_pTemplate && m_pTemplate->GetFrames(m_pDocument).size() <= 1) {
    m_pDocument->OnCloseDocument();
    return;
  }
  DestroyWindow();
}

void CMDIChildWnd::DestroyWindow() {
  if (auto* window = static_cast<ChildWindowWidget*>(m_pWidget.data())) {
    // Cut the link first, so that events set off by hiding and removing the window find no frame.
    window->m_pFrame = nullptr;
    window->hide();
    if (m_pMDIFrame && m_pMDIFrame->GetMdiArea()) m_pMDIFrame->GetMdiArea()->removeSubWindow(window);
    window->deleteLater();
    m_pWidget = nullptr;
  }
  if (m_pView) {
    AfxDeferDelete(m_pView);
    m_pView = nullptr;
  }
  if (m_pTemplate) m_pTemplate->FrameDestroyed(this);
  if (m_pMDIFrame) m_pMDIFrame->ChildDestroyed(this);
  m_pDocument = nullptr;
  // Deletion is put off because callers such as OnClose are still running inside this object.
  AfxDeferDelete(this);
}

BOOL CMDIChildWnd::OnCmdMsg(UINT nID) {
  if (m_pView && m_pView->OnCmdMsg(nID)) return TRUE;
  return CCmdTarget::OnCmdMsg(nID);
}

// Asks in the same order as OnCmdMsg, view and then frame. Change both together, or items would be
// enabled for commands that go nowhere.
BOOL CMDIChildWnd::HasCommandHandler(UINT nID) const {
  if (m_pView && m_pView->HasCommandHandler(nID)) return TRUE;
  return CCmdTarget::HasCommandHandler(nID);
}
