// A grayed menu item shows its prompt while the mouse is on it, as an enabled one does, and a
// separator none; the toolkit reports hovering neither.
#pragma once

#include <QObject>

class QMenu;
class CMDIFrameWnd;

class GrayedItemPrompts : public QObject {
 public:
  GrayedItemPrompts(CMDIFrameWnd* frame, QMenu* menu);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CMDIFrameWnd* m_pFrame;
};
