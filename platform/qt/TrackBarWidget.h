// A trackbar's keys as Windows has them: Left, Up and Page Up move towards the minimum, Right,
// Down and Page Down towards the maximum, Home and End to the ends. (Qt's slider takes Up and
// Page Up towards the maximum.)
#pragma once

#include <QSlider>
#include <functional>

#include "platform/Types.h"

class TrackBarWidget : public QSlider {
 public:
  // scroll receives the trackbar's scroll code (TB_LINEUP ...) of each key.
  TrackBarWidget(QWidget* parent, std::function<void(UINT)> scroll);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void(UINT)> m_scroll;
};
