/*
 * Runs the main window: it builds menus, accelerators and MDI area from one resource id, routes
 * commands, and keeps title and menus in step with the active child. Menu, toolbar and accelerator
 * commands enter at OnCommand and pass through OnCmdMsg to the active child, this frame and the
 * application, until one takes them. HasCommandHandler walks the same route to decide what is
 * enabled. Changes of active child end in ChildActivated, which settles m_pActiveChild and then
 * refreshes menu, title and command states in that order.
 */
#include "platform/qt/MDIFrameWnd.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

#include "platform/qt/ActionMarks.h"
#include "platform/qt/BusyCommand.h"
#include "platform/qt/ControlBars.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/FrameMenus.h"
#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/MainWindowWidget.h"
#include "platform/qt/MdiArrangement.h"
#include "platform/qt/QtResources.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WinApp.h"

// These handlers exist even with no child open; HasCommandHandler is what grays their items then.
BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
ON_COMMAND(ID_WINDOW_ARRANGE, MDIIconArrange)
ON_COMMAND(ID_WINDOW_CASCADE, MDICascade)
ON_COMMAND(ID_WINDOW_TILE_HORZ, MDITile)
END_MESSAGE_MAP()

CMDIFrameWnd::CMDIFrameWnd() = default;

// The widget can outlive this object, so its back pointer is cleared. If the widget went first,
// the QPointer is null and nothing is done.
CMDIFrameWnd::~CMDIFrameWnd() {
  if (auto* window = static_cast<MainWindowWidget*>(m_pWidget.data())) window->m_pFrame = nullptr;
}

BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* /*pParentWnd*/,
                             CCreateContext* /*pContext*/) {
  m_nIDResource = nIDResource;
  const QString title = LoadStringResource(nIDResource);
  // Both a title string and a menu are required under this id; without either the call fails
  // before a window exists.
  if (title.isEmpty() || !resource::Menu(nIDResource)) return FALSE;
  const std::string titleText = FromQtText(title);
  m_cs = CREATESTRUCT{dwDefaultStyle, titleText.c_str(), 0, 0, 0, 0};
  if (!PreCreateWindow(m_cs)) return FALSE;
  // titleText is local to this call while m_cs lives on in the frame, so the pointer is dropped
  // once PreCreateWindow has seen it. OnCreate therefore gets a null name.
  m_cs.lpszName = nullptr;

  auto* window = new MainWindowWidget(this);
  m_pWidget = window;
  window->setWindowTitle(title);
  window->setWindowIcon(LoadIconResource(nIDResource));
  window->resize(900, 680);
  m_pMenus = std::make_unique<CFrameMenus>(*this, *window, nIDResource);
  m_pMenus->Show(nIDResource);
  if (const std::vector<resource::Accelerator>* table = resource::AcceleratorTable(nIDResource)) {
    for (const resource::Accelerator& accelerator : *table) {
      auto* action = new QAction(window);
      action->setShortcut(AcceleratorKey(accelerator));
      action->setShortcutContext(Qt::WindowShortcut);
      action->setProperty(kAcceleratorProperty, accelerator.command);
      // Copied for the handler, which runs long after the loop's reference has ended.
      const UINT command = accelerator.command;
      QObject::connect(action, &QAction::triggered, window, [this, command] { OnCommand(command); });
      window->addAction(action);
    }
  }
  // The widget and menus must exist by now, because OnCreate puts the MDI area into the widget. A
  // result of -1 undoes both.
  if (OnCreate(&m_cs) == -1) {
    m_pMenus.reset();
    delete m_pWidget.data();
    return FALSE;
  }
  // Comes after OnCreate so that control bars made by an override of it get their first states
  // too.
  UpdateCommandUI();
  return TRUE;
}

// An override must call this one before it uses the MDI area, which is made here.
int CMDIFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
  auto* window = static_cast<QMainWindow*>(m_pWidget.data());
  m_pMdiArea = new QMdiArea(window);
  m_pMdiArea->setBackground(QApplication::palette().brush(QPalette::Dark));
  // A child window that sticks out of the client area can be scrolled back into sight.
  m_pMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_pMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  window->setCentralWidget(m_pMdiArea);
  QObject::connect(m_pMdiArea, &QMdiArea::subWindowActivated, window, [this](QMdiSubWindow* window) {
    // Qt also sends a null window when the area merely loses its active window. That is ignored
    // while child windows remain, so the last active child keeps its menu and title; with none
    // left, the frame's own menu comes back.
    if (window || m_pMdiArea->subWindowList().isEmpty()) ChildActivated();
  });
  return 0;
}

void CMDIFrameWnd::OnClose() {
  if (m_bClosing) return;
  // Set before the documents close: it stops a second close from getting in, and keeps
  // ChildActivated and UpdateFrameTitle idle while the children go one by one.
  m_bClosing = true;
  if (CWinApp* app = AfxGetApp()) {
    if (app->m_pMainWnd == this) app->CloseAllDocuments();
  }
  if (m_pWidget) m_pWidget->hide();
  QCoreApplication::quit();
}

UINT CMDIFrameWnd::GetMenuResourceId() const { return m_pMenus ? m_pMenus->Current() : 0; }

QMenu* CMDIFrameWnd::FindMenu(const char* title) const { return m_pMenus ? m_pMenus->Find(title) : nullptr; }

std::vector<QAction*> CMDIFrameWnd::CommandActions(UINT nID) const {
  return m_pMenus ? m_pMenus->CommandActions(nID) : std::vector<QAction*>();
}

void CMDIFrameWnd::UpdateCommandUI() {
  if (!m_pWidget) return;
  if (m_pMenus) m_pMenus->Update();
  if (m_pToolBar) {
    for (int i = 0; i < m_pToolBar->GetCount(); ++i) {
      const UINT command = m_pToolBar->GetItemID(i);
      // An id without a button action, for which ButtonAction gives null, is skipped.
      if (QAction* button = m_pToolBar->ButtonAction(command)) button->setEnabled(HasCommandHandler(command) != FALSE);
    }
  }
  if (m_pStatusBar) m_pStatusBar->UpdateIndicators();
}

void CMDIFrameWnd::ShowPrompt(UINT nID) { SetMessageText(nID); }

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID) {
  if (CMDIChildWnd* child = MDIGetActive()) {
    // Return at once when the child takes the command, since its handler may have closed that very
    // child.
    if (child->OnCmdMsg(nID)) return TRUE;
  }
  if (CCmdTarget::OnCmdMsg(nID)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app ? app->OnCmdMsg(nID) : FALSE;
}

BOOL CMDIFrameWnd::HasCommandHandler(UINT nID) const {
  CMDIChildWnd* child = MDIGetActive();
  if (child && child->HasCommandHandler(nID)) return TRUE;
  const bool windowCommand =
      nID == ID_WINDOW_NEW || nID == ID_WINDOW_ARRANGE || nID == ID_WINDOW_CASCADE || nID == ID_WINDOW_TILE_HORZ;
  // The four window commands need a child to work on, so without one the answer is FALSE here and
  // the application is not asked.
  if (CCmdTarget::HasCommandHandler(nID)) return windowCommand ? (child ? TRUE : FALSE) : TRUE;
  const CWinApp* app = AfxGetApp();
  return app ? app->HasCommandHandler(nID) : FALSE;
}

void CMDIFrameWnd::OnCommand(UINT nID) {
  const CBusyCommand command;
  // Objects whose deletion an earlier command put off, such as a closed frame and its view, are
  // freed here before the new command starts. A handler can thus destroy its own frame and still
  // return through it.
  AfxFlushDeferredDeletes();
  OnCmdMsg(nID);
  // The command may have opened, closed or switched a child, so the enabled states are worked out
  // afresh afterwards.
  UpdateCommandUI();
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const { return m_pActiveChild; }

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const { return m_children; }

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* pChild) {
  if (!pChild) return;
  // Set before Qt is told, because setActiveSubWindow can call ChildActivated through the signal.
  // The call below covers a window that was already current, for which no signal comes.
  m_pActiveChild = pChild;
  if (QMdiSubWindow* window = pChild->GetSubWindow()) {
    if (m_pMdiArea->currentSubWindow() != window) m_pMdiArea->setActiveSubWindow(window);
  }
  ChildActivated();
}

void CMDIFrameWnd::ChildActivated() {
  if (m_bClosing) return;
  // Only windows that have opened count: the frame of a document still being read (its boxes
  // may be up) leaves the title and menus as they are.
  QMdiSubWindow* current = m_pMdiArea ? m_pMdiArea->currentSubWindow() : nullptr;
  // If the current window is null or has not opened, no child matches and the earlier choice
  // stands.
  for (CMDIChildWnd* child : m_children) {
    if (current && child->GetSubWindow() == current && child->HasOpened()) m_pActiveChild = child;
  }
  if (m_pActiveChild && std::find(m_children.begin(), m_children.end(), m_pActiveChild) == m_children.end()) {
    m_pActiveChild = nullptr;
  }
  if (!m_pActiveChild) {
    // With no active child left, the opened frame listed last takes over: of A, B and C, where C
    // is still being read, B is chosen.
    for (auto child = m_children.rbegin(); child != m_children.rend() && !m_pActiveChild; ++child) {
      if ((*child)->HasOpened()) m_pActiveChild = *child;
    }
  }
  if (m_pMenus && m_pWidget) m_pMenus->Show(m_pActiveChild ? m_pActiveChild->GetResourceId() : m_nIDResource);
  UpdateFrameTitle();
  UpdateCommandUI();
}

void CMDIFrameWnd::UpdateFrameTitle() {
  // FWS_ADDTOTITLE: the title names the active document ("Lumatra - name"); while the active
  // child is maximised its own title is shown in brackets, as an MDI frame does.
  if (!m_pWidget || m_bClosing || (m_cs.style & FWS_ADDTOTITLE) == 0) return;
  QString title = LoadStringResource(m_nIDResource);
  QMdiSubWindow* window = m_pActiveChild ? m_pActiveChild->GetSubWindow() : nullptr;
  if (window && window->isMaximized()) {
    // A maximised child gives its window title, number included, while the branch below uses the
    // document's own title. Window 2 of "Plan" thus shows " - [Plan:2]" when maximised and " -
    // Plan" when restored.
    if (!m_pActiveChild->GetTitle().isEmpty()) title += QStringLiteral(" - [%1]").arg(m_pActiveChild->GetTitle());
  } else if (const CDocument* document = m_pActiveChild ? m_pActiveChild->GetActiveDocument() : nullptr) {
    title += QStringLiteral(" - ") + QtText(document->GetTitle().str());
  }
  m_pWidget->setWindowTitle(title);
}

void CMDIFrameWnd::ChildDestroyed(CMDIChildWnd* pChild) {
  // The frame must be off the list and no longer active before ChildActivated runs, or it could be
  // chosen again while it is being destroyed.
  m_children.erase(std::remove(m_children.begin(), m_children.end(), pChild), m_children.end());
  if (m_pActiveChild == pChild) m_pActiveChild = nullptr;
  ChildActivated();
}

void CMDIFrameWnd::MDICascade() {
  if (m_pMdiArea) CascadeWindows(*m_pMdiArea);
}

void CMDIFrameWnd::MDITile() {
  if (m_pMdiArea) TileWindows(*m_pMdiArea);
}

void CMDIFrameWnd::MDIIconArrange() {
  if (m_pMdiArea) ArrangeIconicWindows(*m_pMdiArea);
}

void CMDIFrameWnd::OnWindowNew() {
  CMDIChildWnd* active = MDIGetActive();
  if (!active) return;
  CDocument* document = active->GetActiveDocument();
  CDocTemplate* docTemplate = active->GetDocTemplate();
  if (!document || !docTemplate) return;
  // The new frame shares the active child's document and template. The document then has more than
  // one frame, so OnUpdateFrameTitle adds window numbers.
  CMDIChildWnd* frame = docTemplate->CreateNewFrame(document, active);
  if (!frame) return;
  docTemplate->InitialUpdateFrame(frame, document);
}
