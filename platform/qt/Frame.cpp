/*
 * Puts a multiple-document frame on Qt: a main window with menus, accelerators and a QMdiArea, and
 * child frames that each put one view into a QMdiSubWindow. A menu item or accelerator enters
 * through OnCommand, which offers the command to the active child's view, the child, the main
 * frame and then the application, and afterwards refreshes menus, toolbar and status bar. The main
 * frame's child list and active-child pointer tie the two kinds of frame together: they decide the
 * menu bar, the title and the command route. The main frame has to be loaded before its children,
 * because a child refuses to load without the MDI area. A closing child detaches from its widget,
 * template and main frame first and is handed over for deferred deletion last.
 */
#include "platform/qt/Frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyle>

#include <algorithm>

#include "platform/qt/ControlBars.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/QtText.h"
#include "platform/qt/Resources.h"
#include "platform/qt/View.h"
#include "platform/qt/WinApp.h"

namespace {

// Marks of the actions that the frame makes and remakes itself.
constexpr char kCommandProperty[] = "lumatraCommand";
// Stays in the menu for good and is merely hidden while there are recent files, because the
// entries are inserted in front of it. Actions with either of the next two marks are thrown away
// and rebuilt at each update.
constexpr char kRecentPlaceholder[] = "lumatraRecentPlaceholder";
constexpr char kRecentEntry[] = "lumatraRecentEntry";
constexpr char kWindowEntry[] = "lumatraWindowEntry";

// Gives 0 for separators, submenus and window entries, which carry no command property. ShowPrompt
// turns 0 into the idle message.
UINT CommandOf(const QAction* action) {
  const QVariant value = action->property(kCommandProperty);
  return value.isValid() ? value.toUInt() : 0;
}

// The string id of an item's status-bar prompt: its command's, or, for the entries that
// activate a child window, the one prompt they share.
constexpr UINT kChildWindowPrompt = 61215;
// Window entries have no command of their own, so without this case they would show the idle
// message.
UINT PromptOf(const QAction* action) {
  return action->property(kWindowEntry).isValid() ? kChildWindowPrompt : CommandOf(action);
}

// The string id of a child window's window-menu command: Restore, Move, Size, Minimize,
// Maximize, Close, Next.
UINT SystemCommandOf(const QAction* action) {
  // The match is on the visible English text, without mnemonic and shortcut: "&Close\tCtrl+F4"
  // becomes "close" and gives 61190. An item with any other text gives 0 and so the idle message.
  QString text = action->text();
  text.remove(QLatin1Char('&'));
  const QString name = text.section(QLatin1Char('\t'), 0, 0).trimmed().toLower();
  if (name == QLatin1String("restore")) return 61202;
  if (name == QLatin1String("move")) return 61185;
  if (name == QLatin1String("size")) return 61184;
  if (name == QLatin1String("minimize")) return 61186;
  if (name == QLatin1String("maximize")) return 61187;
  if (name == QLatin1String("close")) return 61190;
  if (name == QLatin1String("next")) return 61188;
  return 0;
}

// A child window's window menu as an MDI child has it: no "Stay on Top", Close on Ctrl+F4, and
// Next (Ctrl+F6) to the following child window.
void ShapeSystemMenu(QMdiSubWindow* window, QMenu* menu, QMdiArea* area) {
  // Qt builds this menu, so its items are recognised by their text, with the mnemonic taken out
  // first.
  for (QAction* action : menu->actions()) {
    QString text = action->text();
    text.remove(QLatin1Char('&'));
    const QString name = text.trimmed().toLower();
    if (name == QLatin1String("stay on top")) action->setVisible(false);
    if (name == QLatin1String("close")) action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
  }
  menu->addSeparator();
  QAction* next = menu->addAction(QStringLiteral("Nex&t"));
  next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
  next->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The action belongs to the window as well as to the menu, so Ctrl+F6 works while the menu is
  // closed. Its shortcut context limits it to the time when the focus is in this child window.
  window->addAction(next);
  QObject::connect(next, &QAction::triggered, area, [area] { area->activateNextSubWindow(); });
}

// A grayed item shows its prompt while the mouse is on it, as an enabled one does, and a
// separator none; the toolkit reports hovering neither.
class GrayedItemPrompts : public QObject {
 public:
  // The menu is the parent, so the filter is deleted with it. The frame is a plain pointer and has
  // to outlive the menu's events.
  GrayedItemPrompts(CMDIFrameWnd* frame, QMenu* menu) : QObject(menu), m_pFrame(frame) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The cast relies on FillMenu, which installs this filter on menus and nothing else.
    const auto* menu = static_cast<QMenu*>(watched);
    // A closed menu may still be told of a move as it goes.
    if (event->type() == QEvent::MouseMove && menu->isVisible()) {
      const QAction* action = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
      if (action && action->isSeparator()) {
        m_pFrame->SetMessageText("");
      } else if (action && !action->isEnabled() && !action->menu()) {
        // Enabled items get their prompt through the hovered signal that FillMenu connects; items
        // that open a submenu show none from here.
        m_pFrame->ShowPrompt(PromptOf(action));
      }
    }
    // The event goes on to the menu, which still needs the move for its own highlighting.
    return QObject::eventFilter(watched, event);
  }

 private:
  CMDIFrameWnd* m_pFrame;
};

// The place of the index-th cascaded window in a client area: three quarters of the area, one
// title bar further down and right than the one before, back at the corner when the area ends.
QRect CascadePlace(const QSize& area, int index, const QStyle* style) {
  // With an area of 900 by 600 and a title bar of 24, the step is 30 and the window 675 by 450.
  // That leaves room for min(225 / 30, 150 / 30) + 1 = 6 places, so index 6 is back at the corner.
  // In an area smaller than the minimum size the division goes negative, and the outer max keeps
  // one place, which also keeps the modulo valid.
  const int step = style->pixelMetric(QStyle::PM_TitleBarHeight) + 6;
  const int width = std::max(area.width() * 3 / 4, 200);
  const int height = std::max(area.height() * 3 / 4, 150);
  const int places = std::max(1, std::min((area.width() - width) / step, (area.height() - height) / step) + 1);
  return QRect((index % places) * step, (index % places) * step, width, height);
}

}  // namespace

// The main window: its close box closes the frame, and Qt's own status tips are not shown (the
// frame puts the prompts into its status bar itself). A right click on the bars opens no menu:
// the program has no command that shows a hidden toolbar again.
class MainWindowWidget : public QMainWindow {
 public:
  explicit MainWindowWidget(CMDIFrameWnd* frame) : m_pFrame(frame) {}
  CMDIFrameWnd* m_pFrame;
  QMenu* createPopupMenu() override { return nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // An accepted event would let Qt close the window by itself; OnClose has to close the
    // documents first. The frame pointer is null once the frame is being destroyed.
    event->ignore();
    if (m_pFrame) m_pFrame->OnClose();
  }
  bool event(QEvent* event) override {
    // Returning true ends the event here, so Qt does not write its own tip over the frame's
    // prompt.
    if (event->type() == QEvent::StatusTip) return true;
    return QMainWindow::event(event);
  }
};

// An MDI child's window, which passes its close box on to the frame. The frame clears m_pFrame
// before it lets the window go, so a late close event finds null and does nothing.
class ChildWindowWidget : public QMdiSubWindow {
 public:
  explicit ChildWindowWidget(CMDIChildWnd* frame) : m_pFrame(frame) {}
  CMDIChildWnd* m_pFrame;

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (m_pFrame) m_pFrame->OnClose();
  }
};

// --- CFrameWnd ---

CFrameWnd::CFrameWnd() = default;

// Runs after the derived destructors, which have already cut the widget's pointer back to the
// frame. After CMDIChildWnd::DestroyWindow the pointer is null and the delete does nothing.
CFrameWnd::~CFrameWnd() { delete m_pWidget.data(); }

// A derived frame can change the style here or return FALSE, which ends LoadFrame before a widget
// is made.
BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& /*cs*/) { return TRUE; }

// A result of -1 makes CMDIFrameWnd::LoadFrame delete the new window and fail.
int CFrameWnd::OnCreate(LPCREATESTRUCT /*lpCreateStruct*/) { return 0; }

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT /*nDockBarID*/) {
  if (pBar) pBar->ApplyDocking(m_dwDockStyle);
}

CDocument* CFrameWnd::GetActiveDocument() const {
  const CView* view = GetActiveView();
  return view ? view->GetDocument() : nullptr;
}

// The text needs an MDI frame with a status bar; on another frame, a child frame included, the
// call has no effect.
void CFrameWnd::SetMessageText(const char* text) {
  auto* mdiFrame = dynamic_cast<CMDIFrameWnd*>(this);
  if (mdiFrame && mdiFrame->GetStatusBar()) mdiFrame->GetStatusBar()->SetPaneText(0, text);
}

// Id 0 stands for the idle message; any other id gives the first field of its string.
void CFrameWnd::SetMessageText(UINT nID) {
  SetMessageText(FromQtText(nID == 0 ? LoadStringResource(AFX_IDS_IDLEMESSAGE) : StringField(nID, 0)).c_str());
}

// Returns whether the window was visible before the call, not whether the call worked. A command
// without a case of its own simply shows the window.
BOOL CFrameWnd::ShowWindow(int nCmdShow) {
  if (!m_pWidget) return FALSE;
  const bool wasVisible = m_pWidget->isVisible();
  switch (nCmdShow) {
    case SW_HIDE: m_pWidget->hide(); break;
    case SW_SHOWMAXIMIZED: m_pWidget->showMaximized(); break;
    case SW_SHOWMINIMIZED: m_pWidget->showMinimized(); break;
    default: m_pWidget->show(); break;
  }
  return wasVisible ? TRUE : FALSE;
}

void CFrameWnd::UpdateWindow() {
  if (m_pWidget) m_pWidget->update();
}

// --- CMDIFrameWnd ---

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
  ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
  ON_COMMAND(ID_WINDOW_ARRANGE, MDIIconArrange)
  ON_COMMAND(ID_WINDOW_CASCADE, MDICascade)
  ON_COMMAND(ID_WINDOW_TILE_HORZ, MDITile)
END_MESSAGE_MAP()

CMDIFrameWnd::CMDIFrameWnd() = default;

CMDIFrameWnd::~CMDIFrameWnd() {
  if (auto* window = static_cast<MainWindowWidget*>(m_pWidget.data())) window->m_pFrame = nullptr;
}

// Fails before any widget exists when the resource has no title or no menu, or when
// PreCreateWindow refuses.
BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* /*pParentWnd*/,
                             CCreateContext* /*pContext*/) {
  m_nIDResource = nIDResource;
  const QString title = LoadStringResource(nIDResource);
  const std::vector<res::MenuItem>* menu = res::LoadMenu(nIDResource);
  if (title.isEmpty() || !menu) return FALSE;
  const std::string titleText = FromQtText(title);
  m_cs = CREATESTRUCT{dwDefaultStyle, titleText.c_str(), 0, 0, 0, 0};
  if (!PreCreateWindow(m_cs)) return FALSE;
  // The name pointed into titleText, which ends with this function, while m_cs lives on in the
  // frame.
  m_cs.lpszName = nullptr;

  auto* window = new MainWindowWidget(this);
  // Has to be set before SetMenuResource, which returns at once without a widget, and before
  // OnCreate, which builds on it.
  m_pWidget = window;
  window->setWindowTitle(title);
  window->setWindowIcon(LoadIconResource(nIDResource));
  window->resize(900, 680);
  SetMenuResource(nIDResource);
  if (const std::vector<res::Accelerator>* table = res::LoadAccelerators(nIDResource)) {
    for (const res::Accelerator& accelerator : *table) {
      auto* action = new QAction(window);
      action->setShortcut(AcceleratorKey(accelerator));
      action->setShortcutContext(Qt::WindowShortcut);
      action->setProperty("lumatraAccelerator", accelerator.command);
      const UINT command = accelerator.command;
      QObject::connect(action, &QAction::triggered, window, [this, command] { OnCommand(command); });
      // The accelerator actions hang on the window itself, so they work whichever menu the bar
      // shows at the moment.
      window->addAction(action);
    }
  }
  if (OnCreate(&m_cs) == -1) {
    delete m_pWidget.data();
    // The menus were children of the deleted window, so the cached pointers are dead and have to
    // go too.
    m_menus.clear();
    return FALSE;
  }
  UpdateCommandUI();
  return TRUE;
}

// Makes the MDI area. A derived class that overrides this has to call it, or child frames cannot
// be loaded.
int CMDIFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
  auto* window = static_cast<QMainWindow*>(m_pWidget.data());
  m_pMdiArea = new QMdiArea(window);
  m_pMdiArea->setBackground(QApplication::palette().brush(QPalette::Dark));
  window->setCentralWidget(m_pMdiArea);
  QObject::connect(m_pMdiArea, &QMdiArea::subWindowActivated, window, [this](QMdiSubWindow* window) {
    // A null window while children remain means that none is active just now; the frame then keeps
    // its last active child, so commands still have a target. With no windows left, null means
    // that the last one is gone.
    if (window || m_pMdiArea->subWindowList().isEmpty()) ChildActivated();
  });
  return 0;
}

void CMDIFrameWnd::OnClose() {
  if (m_bClosing) return;
  // Stops a second close from entering and turns ChildActivated and UpdateFrameTitle off, so menus
  // and title are not rebuilt for each child that goes down with its document.
  m_bClosing = true;
  if (CWinApp* app = AfxGetApp()) {
    if (app->m_pMainWnd == this) app->CloseAllDocuments();
  }
  if (m_pWidget) m_pWidget->hide();
  QCoreApplication::quit();
}

// Builds the menus of a resource on first use and returns the same QMenu objects from then on. An
// id without a menu gets an empty list, which is kept as well. The main window becomes their
// parent, so it has to exist by now.
std::vector<QMenu*>& CMDIFrameWnd::MenusFor(UINT nID) {
  auto it = m_menus.find(nID);
  if (it != m_menus.end()) return it->second;
  std::vector<QMenu*>& menus = m_menus[nID];
  if (const std::vector<res::MenuItem>* items = res::LoadMenu(nID)) {
    for (const res::MenuItem& popup : *items) {
      auto* menu = new QMenu(QtText(popup.text), m_pWidget);
      FillMenu(menu, popup.items);
      menus.push_back(menu);
    }
  }
  return menus;
}

void CMDIFrameWnd::FillMenu(QMenu* menu, const std::vector<res::MenuItem>& items) {
  for (const res::MenuItem& item : items) {
    if (item.separator) {
      menu->addSeparator();
      continue;
    }
    if (!item.items.empty()) {
      auto* submenu = menu->addMenu(QtText(item.text));
      FillMenu(submenu, item.items);
      continue;
    }
    QAction* action = menu->addAction(QtText(item.text));
    action->setProperty(kCommandProperty, item.id);
    // The grayed first recent-file item of the resource becomes the placeholder that
    // UpdateCommandUI puts the real entries in front of.
    if (item.id == ID_FILE_MRU_FILE1 && item.grayed) {
      action->setProperty(kRecentPlaceholder, true);
      action->setEnabled(false);
    }
    const UINT command = item.id;
    QObject::connect(action, &QAction::triggered, menu, [this, command] { OnCommand(command); });
  }
  // Submenus come through here by the recursion above, so each level has its own filter and prompt
  // connections.
  menu->installEventFilter(new GrayedItemPrompts(this, menu));
  QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] { AboutToShowMenu(menu); });
  QObject::connect(menu, &QMenu::aboutToHide, menu, [this] { ShowPrompt(0); });
  QObject::connect(menu, &QMenu::hovered, menu, [this](QAction* action) {
    if (!action->isSeparator() && !action->menu()) ShowPrompt(PromptOf(action));
  });
}

void CMDIFrameWnd::SetMenuResource(UINT nID) {
  if (!m_pWidget) return;
  auto* window = static_cast<QMainWindow*>(m_pWidget.data());
  // A child whose resource has no menu leaves the main frame's own menu on the bar.
  if (res::LoadMenu(nID) == nullptr) nID = m_nIDResource;
  // Activating another child of the same kind keeps the bar as it is; the test for actions lets
  // the first fill through.
  if (nID == m_nCurrentMenu && window->menuBar()->actions().size() > 0) return;
  m_nCurrentMenu = nID;
  QMenuBar* bar = window->menuBar();
  // Takes the menus off the bar without deleting them; they stay in m_menus for the next switch.
  bar->clear();
  for (QMenu* menu : MenusFor(nID)) bar->addMenu(menu);
}

QMenu* CMDIFrameWnd::FindMenu(const char* title) const {
  const auto it = m_menus.find(m_nCurrentMenu);
  if (it == m_menus.end()) return nullptr;
  for (QMenu* menu : it->second) {
    // The mnemonic counts: a menu titled "&File" is found by "&File", not by "File".
    if (menu->title() == QtText(title)) return menu;
  }
  return nullptr;
}

// Looks at the direct items of the current bar's menus, not inside submenus. Hidden items are left
// out, so with recent files present ID_FILE_MRU_FILE1 gives the first entry and not the
// placeholder.
std::vector<QAction*> CMDIFrameWnd::CommandActions(UINT nID) const {
  std::vector<QAction*> actions;
  const auto it = m_menus.find(m_nCurrentMenu);
  if (it == m_menus.end()) return actions;
  for (QMenu* menu : it->second) {
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator() && CommandOf(action) == nID && action->isVisible()) actions.push_back(action);
    }
  }
  return actions;
}

void CMDIFrameWnd::AboutToShowMenu(QMenu* menu) {
  UpdateCommandUI();
  // The popup itself is selected now: no item, so no prompt, until one is highlighted.
  SetMessageText("");
  (void)menu;
}

// Runs after each command, before a menu opens and when the active child changes. The first pass
// over a menu removes the entries of the last update; the second reads the actions again, so it
// works on what is left.
void CMDIFrameWnd::UpdateCommandUI() {
  if (!m_pWidget) return;
  const auto it = m_menus.find(m_nCurrentMenu);
  if (it != m_menus.end()) {
    for (QMenu* menu : it->second) {
      // The recent-file entries stand where the placeholder is; the open windows close the
      // menu that offers New Window.
      bool hasWindowCommands = false;
      for (QAction* action : menu->actions()) {
        // actions() returns a copy of the list, so removing from the menu does not disturb the
        // loop.
        if (action->property(kRecentEntry).isValid() || action->property(kWindowEntry).isValid()) {
          // The entry may be the one whose command is running now.
          menu->removeAction(action);
          action->deleteLater();
        }
      }
      for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->menu()) continue;
        const UINT command = CommandOf(action);
        if (command == ID_WINDOW_NEW) hasWindowCommands = true;
        if (action->property(kRecentPlaceholder).isValid()) {
          CWinApp* app = AfxGetApp();
          CRecentFileList* list = app ? app->GetRecentFileList() : nullptr;
          const int count = list ? list->GetCount() : 0;
          action->setVisible(count == 0);
          action->setEnabled(false);
          for (int i = 0; i < count; ++i) {
            QString name = list->GetDisplayName(i);
            // A single ampersand would become a mnemonic: "A&B.txt" as first entry is written "&1
            // A&&B.txt" and shown as "1 A&B.txt".
            name.replace(QLatin1Char('&'), QLatin1String("&&"));
            auto* entry = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name), menu);
            const UINT entryCommand = ID_FILE_MRU_FILE1 + static_cast<UINT>(i);
            entry->setProperty(kCommandProperty, entryCommand);
            entry->setProperty(kRecentEntry, true);
            QObject::connect(entry, &QAction::triggered, menu, [this, entryCommand] { OnCommand(entryCommand); });
            // Each entry goes directly before the placeholder, hence after the earlier ones, which
            // keeps the list in order.
            menu->insertAction(action, entry);
          }
          continue;
        }
        action->setEnabled(HasCommandHandler(command) != FALSE);
      }
      if (hasWindowCommands && !m_children.empty()) {
        auto* separator = menu->addSeparator();
        // The separator carries the mark too, so the next update removes it with the entries;
        // otherwise separators would pile up.
        separator->setProperty(kWindowEntry, true);
        int number = 1;
        for (CMDIChildWnd* child : m_children) {
          QString title = child->GetTitle();
          title.replace(QLatin1Char('&'), QLatin1String("&&"));
          QAction* entry = menu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(title));
          entry->setProperty(kWindowEntry, true);
          entry->setCheckable(true);
          entry->setChecked(child == m_pActiveChild);
          QObject::connect(entry, &QAction::triggered, menu, [this, child] {
            // The child may be gone by the time the entry fires, so its pointer is looked up in
            // the list before it is used.
            if (std::find(m_children.begin(), m_children.end(), child) != m_children.end()) child->MDIActivate();
          });
        }
      }
    }
  }
  if (m_pToolBar) {
    for (int i = 0; i < m_pToolBar->GetCount(); ++i) {
      const UINT command = m_pToolBar->GetItemID(i);
      if (QAction* button = m_pToolBar->ButtonAction(command)) button->setEnabled(HasCommandHandler(command) != FALSE);
    }
  }
  if (m_pStatusBar) m_pStatusBar->UpdateIndicators();
}

void CMDIFrameWnd::ShowPrompt(UINT nID) { SetMessageText(nID); }

// The first target that handles the command ends the route. HasCommandHandler has to ask in the
// same order, or items would be enabled for commands that nobody takes.
BOOL CMDIFrameWnd::OnCmdMsg(UINT nID) {
  if (CMDIChildWnd* child = MDIGetActive()) {
    if (child->OnCmdMsg(nID)) return TRUE;
  }
  if (CCmdTarget::OnCmdMsg(nID)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app ? app->OnCmdMsg(nID) : FALSE;
}

BOOL CMDIFrameWnd::HasCommandHandler(UINT nID) const {
  CMDIChildWnd* child = MDIGetActive();
  if (child && child->HasCommandHandler(nID)) return TRUE;
  const bool windowCommand = nID == ID_WINDOW_NEW || nID == ID_WINDOW_ARRANGE || nID == ID_WINDOW_CASCADE ||
                             nID == ID_WINDOW_TILE_HORZ;
  // The frame has handlers for the window commands at all times, but they need a child to work on,
  // so they count as handled just while one is active.
  if (CCmdTarget::HasCommandHandler(nID)) return windowCommand ? (child ? TRUE : FALSE) : TRUE;
  const CWinApp* app = AfxGetApp();
  return app ? app->HasCommandHandler(nID) : FALSE;
}

void CMDIFrameWnd::OnCommand(UINT nID) {
  // A frame closed by an earlier command is waiting for deletion. This comes before the new
  // command is routed, and not after it, because the objects that handled a command may still be
  // in use then.
  AfxFlushDeferredDeletes();
  OnCmdMsg(nID);
  UpdateCommandUI();
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const { return m_pActiveChild; }

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const { return m_children; }

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* pChild) {
  if (!pChild) return;
  // Set before Qt is asked, so the child counts as active even when Qt reports no current window.
  m_pActiveChild = pChild;
  if (QMdiSubWindow* window = pChild->GetSubWindow()) {
    if (m_pMdiArea->currentSubWindow() != window) m_pMdiArea->setActiveSubWindow(window);
  }
  // Called directly because Qt sends no activation signal when the window is current already.
  ChildActivated();
}

// Settles which child is active: Qt's current window if it belongs to a child, else the previous
// one if it is still listed, else the newest. With A, B and C open and B just closed, C is chosen
// when Qt names no current window. The menu bar and title then follow that choice.
void CMDIFrameWnd::ChildActivated() {
  if (m_bClosing) return;
  QMdiSubWindow* current = m_pMdiArea ? m_pMdiArea->currentSubWindow() : nullptr;
  for (CMDIChildWnd* child : m_children) {
    if (current && child->GetSubWindow() == current) m_pActiveChild = child;
  }
  // The pointer is compared, not followed, as the child may have been removed.
  if (m_pActiveChild && std::find(m_children.begin(), m_children.end(), m_pActiveChild) == m_children.end()) {
    m_pActiveChild = nullptr;
  }
  if (!m_pActiveChild && !m_children.empty()) m_pActiveChild = m_children.back();
  SetMenuResource(m_pActiveChild ? m_pActiveChild->GetResourceId() : m_nIDResource);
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
    // The window title may carry a window number, so a maximised second window of "Plan" reads
    // "Lumatra - [Plan:2]", while an unmaximised one reads "Lumatra - Plan".
    if (!m_pActiveChild->GetTitle().isEmpty()) title += QStringLiteral(" - [%1]").arg(m_pActiveChild->GetTitle());
  } else if (const CDocument* document = m_pActiveChild ? m_pActiveChild->GetActiveDocument() : nullptr) {
    title += QStringLiteral(" - ") + QtText(document->GetTitle().str());
  }
  m_pWidget->setWindowTitle(title);
}

void CMDIFrameWnd::ChildDestroyed(CMDIChildWnd* pChild) {
  m_children.erase(std::remove(m_children.begin(), m_children.end(), pChild), m_children.end());
  // Cleared first so that ChildActivated has to choose another child. While the main frame closes,
  // that call returns at once, but the list still shrinks.
  if (m_pActiveChild == pChild) m_pActiveChild = nullptr;
  ChildActivated();
}

void CMDIFrameWnd::MDICascade() {
  // The windows keep the size a new window gets and step down and right by a title bar each,
  // from the bottom of the stack to the active window on top.
  if (!m_pMdiArea) return;
  std::vector<QMdiSubWindow*> windows;
  // Stacking order runs from bottom to top, and raising in the same order below leaves the stack
  // as it was, with the top window last.
  for (QMdiSubWindow* window : m_pMdiArea->subWindowList(QMdiArea::StackingOrder)) {
    if (!window->isVisible() || window->isMinimized()) continue;
    // Restored first, so that the cascade place applies to a normal window and not to a maximised
    // one.
    if (window->isMaximized()) window->showNormal();
    windows.push_back(window);
  }
  for (size_t i = 0; i < windows.size(); ++i) {
    windows[i]->setGeometry(CascadePlace(m_pMdiArea->viewport()->size(), static_cast<int>(i), windows[i]->style()));
    windows[i]->raise();
  }
}

void CMDIFrameWnd::MDITile() {
  // Horizontal tiling: the windows one above another, full width; with four or more they go in
  // columns of such stacks (as many columns as the square root, the later ones one taller).
  if (!m_pMdiArea) return;
  std::vector<QMdiSubWindow*> windows;
  for (QMdiSubWindow* window : m_pMdiArea->subWindowList(QMdiArea::CreationOrder)) {
    if (window->isVisible() && !window->isMinimized()) windows.push_back(window);
  }
  if (windows.empty()) return;
  const QSize area = m_pMdiArea->viewport()->size();
  const int count = static_cast<int>(windows.size());
  // Ends as the whole part of the square root: 1 for up to three windows, 2 for four to eight, 3
  // from nine.
  int columns = 1;
  while ((columns + 1) * (columns + 1) <= count) ++columns;
  size_t next = 0;
  for (int column = 0; column < columns; ++column) {
    // The remainder goes to the last columns: 11 windows give 3 columns with 3, 4 and 4 rows; 5
    // windows give 2 columns with 2 and 3.
    const int rows = count / columns + (column >= columns - count % columns ? 1 : 0);
    // Each edge is computed from the full width, so neighbours share it and rounding leaves no
    // gap: 1000 pixels in 3 columns split at 333 and 666, and the last column is 334 wide. The
    // rows work the same way.
    const int left = area.width() * column / columns;
    const int right = area.width() * (column + 1) / columns;
    for (int row = 0; row < rows && next < windows.size(); ++row, ++next) {
      QMdiSubWindow* window = windows[next];
      if (window->isMaximized()) window->showNormal();
      const int top = area.height() * row / rows;
      const int bottom = area.height() * (row + 1) / rows;
      window->setGeometry(left, top, right - left, bottom - top);
    }
  }
}

void CMDIFrameWnd::MDIIconArrange() {
  // Minimised windows line up along the bottom of the client area, left to right.
  if (!m_pMdiArea) return;
  int x = 0;
  for (QMdiSubWindow* window : m_pMdiArea->subWindowList(QMdiArea::CreationOrder)) {
    if (!window->isMinimized()) continue;
    const QSize size = window->size();
    window->move(x, m_pMdiArea->viewport()->height() - size.height());
    // Windows differ in width, so each one starts where the one before ended.
    x += size.width();
  }
}

// Opens a second frame on the same document, made by the same template. Without an active child,
// document or template nothing happens.
void CMDIFrameWnd::OnWindowNew() {
  CMDIChildWnd* active = MDIGetActive();
  if (!active) return;
  CDocument* document = active->GetActiveDocument();
  CDocTemplate* docTemplate = active->GetDocTemplate();
  if (!document || !docTemplate) return;
  CMDIChildWnd* frame = docTemplate->CreateNewFrame(document, active);
  if (!frame) return;
  docTemplate->InitialUpdateFrame(frame, document);
}

// --- CMDIChildWnd ---

CMDIChildWnd::CMDIChildWnd() = default;

// Covers a frame deleted without DestroyWindow, whose widget still points back to it.
CMDIChildWnd::~CMDIChildWnd() {
  if (auto* window = static_cast<ChildWindowWidget*>(m_pWidget.data())) window->m_pFrame = nullptr;
}

QMdiSubWindow* CMDIChildWnd::GetSubWindow() const { return static_cast<QMdiSubWindow*>(m_pWidget.data()); }

// Needs a main frame that has its MDI area and a context that names the view class. The view is
// created before the window, so a failure up to that point leaves the frame without widget or
// view.
BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  m_pMDIFrame = dynamic_cast<CMDIFrameWnd*>(pParentWnd);
  if (!m_pMDIFrame || !m_pMDIFrame->GetMdiArea() || !pContext || !pContext->m_pNewViewClass) return FALSE;
  m_nIDResource = nIDResource;
  m_cs = CREATESTRUCT{dwDefaultStyle, nullptr, 0, 0, 0, 0};
  if (!PreCreateWindow(m_cs)) return FALSE;
  CCmdTarget* object = pContext->m_pNewViewClass->CreateObject();
  auto* view = dynamic_cast<CView*>(object);
  if (!view) {
    // The class made something that is not a view; nobody else holds it, so it is deleted here.
    delete object;
    return FALSE;
  }
  auto* window = new ChildWindowWidget(this);
  m_pWidget = window;
  m_pView = view;
  m_pDocument = pContext->m_pCurrentDoc;
  m_pTemplate = pContext->m_pNewDocTemplate;
  // View, document and template are stored by now, so the view can ask this frame for them while
  // it is being created. setWidget makes the new widget a child of the window.
  window->setWidget(view->Create(window, m_pDocument, this));
  QIcon icon = LoadIconResource(nIDResource);
  // Without an icon of its own the window shows the toolkit's default one.
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  window->setWindowIcon(icon);
  // The frame decides when the window is deleted, in DestroyWindow.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  m_pMDIFrame->GetMdiArea()->addSubWindow(window);
  // Maximising or restoring the child changes the main window's title.
  QObject::connect(window, &QMdiSubWindow::windowStateChanged, window,
                   [frame = m_pMDIFrame] { frame->UpdateFrameTitle(); });
  // The window menu's commands have their prompts too.
  if (QMenu* systemMenu = window->systemMenu()) {
    CMDIFrameWnd* mainFrame = m_pMDIFrame;
    ShapeSystemMenu(window, systemMenu, mainFrame->GetMdiArea());
    QObject::connect(systemMenu, &QMenu::hovered, systemMenu,
                     [mainFrame](QAction* action) { mainFrame->ShowPrompt(SystemCommandOf(action)); });
    QObject::connect(systemMenu, &QMenu::aboutToHide, systemMenu, [mainFrame] { mainFrame->ShowPrompt(0); });
  }
  // Joins the list as the last step, so a frame that failed to load is not offered in the window
  // menu.
  m_pMDIFrame->m_children.push_back(this);
  return TRUE;
}

QString CMDIChildWnd::GetTitle() const { return m_pWidget ? m_pWidget->windowTitle() : QString(); }

void CMDIChildWnd::OnUpdateFrameTitle() {
  if (!m_pWidget || !m_pDocument) return;
  QString title = QtText(m_pDocument->GetTitle().str());
  // The window number shows while the document has more than one frame: "Plan" alone, "Plan:2" for
  // the frame whose number is 2. This call retitles just this frame; the other frames need their
  // own.
  if (m_pTemplate && m_pTemplate->GetFrames(m_pDocument).size() > 1) title += QStringLiteral(":%1").arg(m_nWindow);
  m_pWidget->setWindowTitle(title);
  if (m_pMDIFrame) m_pMDIFrame->UpdateFrameTitle();
}

void CMDIChildWnd::ActivateFrame(int nCmdShow) {
  QMdiSubWindow* window = GetSubWindow();
  if (!window || !m_pMDIFrame) return;
  CMDIChildWnd* active = m_pMDIFrame->MDIGetActive();
  // A new window opens maximised when the active one is, unless the caller asks for a particular
  // state; -1 means no such wish.
  const bool maximized = active && active != this && active->GetSubWindow() && active->GetSubWindow()->isMaximized();
  if (nCmdShow == SW_SHOWMAXIMIZED || (nCmdShow == -1 && maximized)) {
    window->showMaximized();
  } else if (!window->isVisible()) {
    // A new window comes in below and to the right of the one before, as cascading places them.
    const int index = static_cast<int>(m_pMDIFrame->GetChildFrames().size()) - 1;
    // The frame is in the list already, hence the index of size minus one: the third child gets
    // index 2 and stands two steps from the corner.
    window->setGeometry(CascadePlace(m_pMDIFrame->GetMdiArea()->viewport()->size(), index, window->style()));
    window->show();
  }
  MDIActivate();
}

void CMDIChildWnd::MDIActivate() {
  if (m_pMDIFrame) m_pMDIFrame->MDIActivate(this);
}

void CMDIChildWnd::OnClose() {
  // Closing a document's last frame closes the document.
  if (m_pDocument && m_pTemplate && m_pTemplate->GetFrames(m_pDocument).size() <= 1) {
    m_pDocument->OnCloseDocument();
    // This frame may be detached from its document by now, so nothing of it is touched any more.
    return;
  }
  DestroyWindow();
}

// Takes the frame apart in a fixed order: the widget, the view, the template's record, the main
// frame's list and last the frame itself.
void CMDIChildWnd::DestroyWindow() {
  if (auto* window = static_cast<ChildWindowWidget*>(m_pWidget.data())) {
    window->m_pFrame = nullptr;
    window->hide();
    if (m_pMDIFrame && m_pMDIFrame->GetMdiArea()) m_pMDIFrame->GetMdiArea()->removeSubWindow(window);
    // The call may come from this window's own close event, so it is deleted once control is back
    // in the event loop.
    window->deleteLater();
    // From here GetSubWindow gives null, so the main frame cannot match this child to Qt's current
    // window.
    m_pWidget = nullptr;
  }
  if (m_pView) {
    AfxDeferDelete(m_pView);
    m_pView = nullptr;
  }
  // The document goes with its last frame, so m_pDocument may be dead after this call and is
  // cleared below.
  if (m_pTemplate) m_pTemplate->FrameDestroyed(this);
  if (m_pMDIFrame) m_pMDIFrame->ChildDestroyed(this);
  m_pDocument = nullptr;
  // Has to be deferred, because OnClose or a command routed through this frame may still be
  // running on it.
  AfxDeferDelete(this);
}

// The view comes before the frame. After DestroyWindow there is no view, and the frame answers
// alone.
BOOL CMDIChildWnd::OnCmdMsg(UINT nID) {
  if (m_pView && m_pView->OnCmdMsg(nID)) return TRUE;
  return CCmdTarget::OnCmdMsg(nID);
}

BOOL CMDIChildWnd::HasCommandHandler(UINT nID) const {
  if (m_pView && m_pView->HasCommandHandler(nID)) return TRUE;
  return CCmdTarget::HasCommandHandler(nID);
}
