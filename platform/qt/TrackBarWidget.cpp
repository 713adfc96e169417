/*
 * Hands each navigation key to the callback as a scroll code and leaves the slider's own value
 * alone, so moving the thumb is up to the receiver.
 */
#include "platform/qt/TrackBarWidget.h"

#include <QKeyEvent>

#include "platform/dialog/Wnd.h"

TrackBarWidget::TrackBarWidget(QWidget* parent, std::function<void(UINT)> scroll)
    : QSlider(Qt::Horizontal, parent), m_scroll(std::move(scroll)) {}

void TrackBarWidget::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      m_scroll(TB_LINEUP);
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      m_scroll(TB_LINEDOWN);
      break;
    case Qt::Key_PageUp:
      m_scroll(TB_PAGEUP);
      break;
    case Qt::Key_PageDown:
      m_scroll(TB_PAGEDOWN);
      break;
    case Qt::Key_Home:
      m_scroll(TB_TOP);
      break;
    case Qt::Key_End:
      m_scroll(TB_BOTTOM);
      break;
    default:
      // QSlider decides whether to accept the key; returning here skips the accept below, so a key
      // it ignores can still go to the parent.
      QSlider::keyPressEvent(event);
      return;
  }
  event->accept();
}
