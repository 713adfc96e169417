/*
 * Passes a close request to the frame's OnClose instead of letting Qt close the window.
 */
#include "platform/qt/ChildWindowWidget.h"

#include <QCloseEvent>

#include "platform/qt/MDIChildWnd.h"

void ChildWindowWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (m_pFrame) m_pFrame->OnClose();
}
