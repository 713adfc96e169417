// A child frame's window in the MDI area: its close box closes the frame.
#pragma once

#include <QMdiSubWindow>

class CMDIChildWnd;

class ChildWindowWidget : public QMdiSubWindow {
 public:
  explicit ChildWindowWidget(CMDIChildWnd* frame) : m_pFrame(frame) {}

  // Null once the frame has gone.
  CMDIChildWnd* m_pFrame;

 protected:
  void closeEvent(QCloseEvent* event) override;
};
