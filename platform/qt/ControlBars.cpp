/*
 * Builds the frame's toolbar and status bar on Qt widgets. Creation goes through BindToFrame,
 * which stores the frame, id and style and yields the main window that takes the widget; loading
 * buttons or setting panes comes after that. Toolbar clicks go to the frame's OnCommand, and a
 * watcher on each button supplies prompts and tooltips. The status bar polls the lock keys with a
 * timer. Both bars keep their ids in a list parallel to their actions or panes, so the two lists
 * must change together.
 */
#include "platform/qt/ControlBars.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/QtResources.h"
#include "platform/qt/QtText.h"

#ifdef LUMATRA_HAVE_X11
#include <X11/XKBlib.h>
#include <qguiapplication_platform.h>
#endif

namespace {

// Each style bit adds its own area, so left and top together give both, and no bits give no area
// at all.
Qt::ToolBarAreas AreasOf(DWORD style) {
  Qt::ToolBarAreas areas;
  if (style & CBRS_ALIGN_LEFT) areas |= Qt::LeftToolBarArea;
  if (style & CBRS_ALIGN_TOP) areas |= Qt::TopToolBarArea;
  if (style & CBRS_ALIGN_RIGHT) areas |= Qt::RightToolBarArea;
  if (style & CBRS_ALIGN_BOTTOM) areas |= Qt::BottomToolBarArea;
  return areas;
}

// A toolbar button's hover shows its prompt in the status bar (fly-by), and its tooltip is the
// part of its string behind '\n', or none.
class ButtonWatcher : public QObject {
 public:
  // The frame and the bar are borrowed and must outlive the button being watched; the parent owns
  // the watcher.
  ButtonWatcher(CMDIFrameWnd* frame, const CToolBar* bar, UINT command, QObject* parent)
      : QObject(parent), m_pFrame(frame), m_pBar(bar), m_nCommand(command) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Enter:
        // The bar's style is read at each event, so a style changed after loading takes effect
        // without new watchers.
        if (m_pBar->GetBarStyle() & CBRS_FLYBY) m_pFrame->ShowPrompt(m_nCommand);
        break;
      case QEvent::Leave:
        if (m_pBar->GetBarStyle() & CBRS_FLYBY) m_pFrame->ShowPrompt(0);
        break;
      case QEvent::ToolTip: {
        const QString tip = (m_pBar->GetBarStyle() & CBRS_TOOLTIPS) ? m_pBar->ToolTipText(m_nCommand) : QString();
        auto* help = static_cast<QHelpEvent*>(event);
        if (tip.isEmpty()) {
          QToolTip::hideText();
        } else {
          QToolTip::showText(help->globalPos(), tip, static_cast<QWidget*>(watched));
        }
        // Marks the event as handled, so Qt doesn't show a tooltip of its own, not even when the
        // string has no tip part.
        return true;
      }
      default:
        break;
    }
    // Enter and Leave go on to the button, which needs them to draw its hover state.
    return QObject::eventFilter(watched, event);
  }

 private:
  CMDIFrameWnd* m_pFrame;
  const CToolBar* m_pBar;
  UINT m_nCommand;
};

// A function-local static, so the setter and the query share one value; empty means that the real
// keyboard is asked.
std::optional<KeyLockState>& KeyStateOverride() {
  static std::optional<KeyLockState> state;
  return state;
}

}  // namespace

// Keeps only the alignment bits, so other style bits can't reach the docking areas.
void CControlBar::EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY; }

void CControlBar::ApplyDocking(DWORD /*frameDockStyle*/) {}

QMainWindow* CControlBar::BindToFrame(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  auto* frame = dynamic_cast<CMDIFrameWnd*>(pParentWnd);
  // Fails before storing anything if the parent isn't an MDI frame, has no window yet, or this bar
  // already has a widget. A second create call is therefore refused.
  if (!frame || !frame->GetWidget() || m_pBarWidget) return nullptr;
  m_pFrame = frame;
  m_nID = static_cast<int>(nID);
  m_dwBarStyle = dwStyle;
  return static_cast<QMainWindow*>(frame->GetWidget());
}

// --- CToolBar ---

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect /*rcBorders*/, UINT nID) {
  QMainWindow* window = BindToFrame(pParentWnd, dwStyle, nID);
  if (!window) return FALSE;
  m_dwStyle = dwStyle | dwCtrlStyle;
  auto* bar = new QToolBar(window);
  bar->setObjectName(QStringLiteral("toolbar%1").arg(nID));
  bar->setWindowTitle(StringField(nID, 1));
  bar->setIconSize(QSize(16, 15));
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar->setMovable((dwStyle & CBRS_GRIPPER) != 0);
  bar->setFloatable(true);
  // The user can't dock the bar elsewhere until ApplyDocking sets the areas that bar and frame
  // both allow.
  bar->setAllowedAreas(Qt::NoToolBarArea);
  // Later tests override earlier ones: left with top ends at the top, left with right ends at the
  // right. Without an alignment bit the bar goes to the top.
  Qt::ToolBarArea area = Qt::TopToolBarArea;
  if (dwStyle & CBRS_ALIGN_BOTTOM) area = Qt::BottomToolBarArea;
  if (dwStyle & CBRS_ALIGN_LEFT) area = Qt::LeftToolBarArea;
  if (dwStyle & CBRS_ALIGN_RIGHT) area = Qt::RightToolBarArea;
  if (dwStyle & CBRS_ALIGN_TOP) area = Qt::TopToolBarArea;
  window->addToolBar(area, bar);
  bar->setVisible((dwStyle & WS_VISIBLE) != 0);
  m_pBarWidget = bar;
  m_pFrame->m_pToolBar = this;
  return TRUE;
}

QToolBar* CToolBar::GetToolBarCtrl() const { return static_cast<QToolBar*>(m_pBarWidget.data()); }

BOOL CToolBar::LoadToolBar(UINT nIDResource) {
  QToolBar* bar = GetToolBarCtrl();
  const resource::ToolBarData* data = resource::ToolBar(nIDResource);
  // Checked before the old buttons are cleared, so an unknown resource id leaves the bar as it
  // was.
  if (!bar || !data) return FALSE;
  bar->clear();
  m_items.clear();
  m_actions.clear();
  bar->setIconSize(QSize(data->buttonWidth, data->buttonHeight));
  // Counts pictures, not items, because separators have none: for button, separator, button the
  // pictures are 0 and 1, though the item positions are 0 and 2.
  int image = 0;
  for (UINT command : data->items) {
    m_items.push_back(command);
    if (command == ID_SEPARATOR) {
      // The separator's action is stored too, which keeps m_actions in step with m_items for
      // ButtonAction.
      m_actions.push_back(bar->addSeparator());
      continue;
    }
    QAction* action = bar->addAction(QIcon(ToolbarButtonPixmap(*data, image++)), QString());
    // The name must equal kCommandProperty in ActionMarks.h, since CommandOf reads the command
    // back through it.
    action->setProperty("lumatraCommand", command);
    CMDIFrameWnd* frame = m_pFrame;
    // With the bar as context, Qt drops the connection when the bar is destroyed.
    QObject::connect(action, &QAction::triggered, bar, [frame, command] { frame->OnCommand(command); });
    if (QWidget* button = bar->widgetForAction(action)) {
      button->setObjectName(QStringLiteral("button%1").arg(command));
      // The button is the watcher's parent, so clearing the bar removes both.
      button->installEventFilter(new ButtonWatcher(frame, this, command, button));
    }
    m_actions.push_back(action);
  }
  return TRUE;
}

QAction* CToolBar::ButtonAction(UINT nID) const {
  for (size_t i = 0; i < m_items.size(); ++i) {
    // Separators share one id and so can't be looked up; asking for ID_SEPARATOR gives null.
    if (m_items[i] == nID && nID != ID_SEPARATOR) return m_actions[i];
  }
  return nullptr;
}

QString CToolBar::ToolTipText(UINT nID) const { return StringField(nID, 1); }

void CToolBar::ApplyDocking(DWORD frameDockStyle) {
  // Only areas that both sides allow remain: a bar allowing left and top in a frame allowing top
  // and bottom can dock at the top only.
  if (QToolBar* bar = GetToolBarCtrl()) bar->setAllowedAreas(AreasOf(m_dwDockStyle & frameDockStyle));
}

// --- Key-state indicators ---

void SetKeyLockStateForTesting(std::optional<KeyLockState> state) { KeyStateOverride() = state; }

// An empty result means that the state is unknown, as on a platform without X11; UpdateIndicators
// then shows the lock keys as off.
std::optional<KeyLockState> QueryKeyLockState() {
  // Comes first so that a test's state wins without any display.
  if (KeyStateOverride()) return KeyStateOverride();
#ifdef LUMATRA_HAVE_X11
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return std::nullopt;
  // The keyboard's named indicators (XKB), as the keyboard's own lights show them.
  KeyLockState state;
  const auto indicator = [display](const char* name) {
    Bool on = False;
    // True asks only for an existing atom, so a name the X server doesn't know yields None and
    // counts as off, and no new atom is created.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) return false;
    if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) return false;
    return on == True;
  };
  state.caps = indicator("Caps Lock");
  state.num = indicator("Num Lock");
  state.scroll = indicator("Scroll Lock");
  return state;
#else
  return std::nullopt;
#endif
}

// --- CStatusBar ---

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  QMainWindow* window = BindToFrame(pParentWnd, dwStyle, nID);
  if (!window) return FALSE;
  m_dwStyle = dwStyle;
  auto* bar = new QStatusBar(window);
  bar->setObjectName(QStringLiteral("statusbar%1").arg(nID));
  bar->setSizeGripEnabled(true);
  window->setStatusBar(bar);
  bar->setVisible((dwStyle & WS_VISIBLE) != 0);
  m_pBarWidget = bar;
  // The lock keys can change while another program has the keyboard: look again now and then.
  auto* timer = new QTimer(bar);
  QObject::connect(timer, &QTimer::timeout, bar, [this] { UpdateIndicators(); });
  // In milliseconds, so a lock key pressed elsewhere shows within about a quarter of a second.
  timer->start(250);
  m_pFrame->m_pStatusBar = this;
  return TRUE;
}

QStatusBar* CStatusBar::GetStatusBarCtrl() const { return static_cast<QStatusBar*>(m_pBarWidget.data()); }

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
  QStatusBar* bar = GetStatusBarCtrl();
  if (!bar || !lpIDArray || nIDCount <= 0) return FALSE;
  for (QLabel* pane : m_panes) {
    bar->removeWidget(pane);
    // removeWidget only takes the label out of the bar and hides it; the delete is what frees it.
    delete pane;
  }
  m_panes.clear();
  m_ids.assign(lpIDArray, lpIDArray + nIDCount);
  for (int i = 0; i < nIDCount; ++i) {
    const UINT id = lpIDArray[i];
    auto* pane = new QLabel(bar);
    pane->setObjectName(QStringLiteral("pane%1").arg(i));
    pane->setTextFormat(Qt::PlainText);
    if (id == ID_SEPARATOR) {
      // The message pane takes the width that the indicators leave.
      pane->setText(LoadStringResource(AFX_IDS_IDLEMESSAGE));
      pane->setMinimumWidth(1);
      // The stretch factor of 1 lets this pane grow, and the minimum width of 1 lets long text be
      // cut instead of widening the window.
      bar->addWidget(pane, 1);
    } else {
      // An indicator is as wide as its text, shown or not.
      const QString text = LoadStringResource(id);
      if (text.isEmpty()) return FALSE;
      pane->setAlignment(Qt::AlignCenter);
      pane->setFrameShape(QFrame::Panel);
      pane->setFrameShadow(QFrame::Sunken);
      // Measured from the full text, because UpdateIndicators later blanks it: a text 24 pixels
      // wide reserves 36, and the neighbours don't move when the key changes.
      pane->setMinimumWidth(QFontMetrics(pane->font()).horizontalAdvance(text) + 12);
      bar->addPermanentWidget(pane);
    }
    m_panes.push_back(pane);
  }
  // Sets the indicators at once instead of leaving them blank until the next timer tick.
  UpdateIndicators();
  return TRUE;
}

CString CStatusBar::GetPaneText(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return CString();
  return CString(FromQtText(m_panes[static_cast<size_t>(nIndex)]->text()));
}

BOOL CStatusBar::SetPaneText(int nIndex, const char* text) {
  if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
  // Text put into a lock-key pane lasts only until the next UpdateIndicators, which rewrites it.
  m_panes[static_cast<size_t>(nIndex)]->setText(QtText(text));
  return TRUE;
}

void CStatusBar::UpdateIndicators() {
  const std::optional<KeyLockState> state = QueryKeyLockState();
  for (int i = 0; i < GetCount(); ++i) {
    // Panes with other ids are skipped, so the message pane keeps its text through every timer
    // tick.
    const UINT id = m_ids[static_cast<size_t>(i)];
    bool on = false;
    if (id == ID_INDICATOR_CAPS)
      on = state && state->caps;
    else if (id == ID_INDICATOR_NUM)
      on = state && state->num;
    else if (id == ID_INDICATOR_SCRL)
      on = state && state->scroll;
    else
      continue;
    m_panes[static_cast<size_t>(i)]->setText(on ? LoadStringResource(id) : QString());
  }
}
