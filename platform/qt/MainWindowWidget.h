// The main frame's window: its close box closes the frame, and Qt's own status tips are not
// shown (the frame puts the prompts into its status bar itself). A right click on the bars opens
// no menu: the program has no command that shows a hidden toolbar again.
#pragma once

#include <QMainWindow>

class CMDIFrameWnd;

class MainWindowWidget : public QMainWindow {
 public:
  explicit MainWindowWidget(CMDIFrameWnd* frame) : m_pFrame(frame) {}
  QMenu* createPopupMenu() override { return nullptr; }

  // Null once the frame has gone.
  CMDIFrameWnd* m_pFrame;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
};
