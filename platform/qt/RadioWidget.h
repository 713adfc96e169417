// A radio button whose arrow keys move to the previous or next button of its group and check it,
// as in a dialog of Windows. (Qt's would move the focus to any neighbouring button.)
#pragma once

#include <QRadioButton>
#include <functional>

class RadioWidget : public QRadioButton {
 public:
  // step receives -1 or 1.
  RadioWidget(QWidget* parent, std::function<void(int)> step);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void(int)> m_step;
};
