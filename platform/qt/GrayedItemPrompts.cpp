/*
 * Watches mouse moves over a popup to fill the prompt gaps that QMenu's hovered signal leaves.
 */
#include "platform/qt/GrayedItemPrompts.h"

#include <QMenu>
#include <QMouseEvent>

#include "platform/qt/ActionMarks.h"
#include "platform/qt/MDIFrameWnd.h"

// The menu is the parent, so the filter is destroyed along with it.
GrayedItemPrompts::GrayedItemPrompts(CMDIFrameWnd* frame, QMenu* menu) : QObject(menu), m_pFrame(frame) {}

bool GrayedItemPrompts::eventFilter(QObject* watched, QEvent* event) {
  const auto* menu = static_cast<QMenu*>(watched);
  // A closed menu may still be told of a move as it goes.
  if (event->type() == QEvent::MouseMove && menu->isVisible()) {
    const QAction* action = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    if (action && action->isSeparator()) {
      m_pFrame->SetMessageText("");
    } else if (action && !action->isEnabled() && !action->menu()) {
      m_pFrame->ShowPrompt(PromptOf(action));
    }
  }
  // The event is passed on, so the menu still does its own tracking.
  return QObject::eventFilter(watched, event);
}
