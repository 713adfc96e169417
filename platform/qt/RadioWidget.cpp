/*
 * Arrow keys go to the step callback instead of QRadioButton; the callback must not be empty,
 * since calling an empty std::function throws.
 */
#include "platform/qt/RadioWidget.h"

#include <QKeyEvent>

RadioWidget::RadioWidget(QWidget* parent, std::function<void(int)> step)
    : QRadioButton(parent), m_step(std::move(step)) {}

void RadioWidget::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
      m_step(-1);
      break;
    case Qt::Key_Down:
    case Qt::Key_Right:
      m_step(1);
      break;
    default:
      QRadioButton::keyPressEvent(event);
      return;
  }
  event->accept();
}
