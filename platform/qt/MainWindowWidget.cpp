/*
 * Ignores Qt's close event before calling the frame, so whether the window goes is up to OnClose.
 */
#include "platform/qt/MainWindowWidget.h"

#include <QCloseEvent>

#include "platform/qt/MDIFrameWnd.h"

void MainWindowWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (m_pFrame) m_pFrame->OnClose();
}

bool MainWindowWidget::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}
