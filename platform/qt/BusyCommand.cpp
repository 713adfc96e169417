#include "platform/qt/BusyCommand.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// One user-interface thread: plain counters suffice.
int g_nDepth = 0;
bool g_bBusy = false;      // the command has shown the busy cursor
bool g_bOverride = false;  // the busy cursor is on the screen now

void PutCursor(bool on) {
  if (on == g_bOverride || !QCoreApplication::instance()) return;
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
  g_bOverride = on;
}

}  // namespace

CBusyCommand::CBusyCommand() { ++g_nDepth; }

CBusyCommand::~CBusyCommand() {
  if (--g_nDepth > 0) return;
  PutCursor(false);
  if (g_bBusy) ReleaseFreeMemory();
  g_bBusy = false;
}

void CBusyCommand::ShowBusy() {
  if (g_nDepth == 0 || !QCoreApplication::instance()) return;
  g_bBusy = true;
  PutCursor(true);
  // Repaint what a closed dialog covered before the work blocks the event loop; the user's
  // input waits until the command is done.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // The window system may not have sent the expose events for a just-closed dialog yet; paint
  // the windows now instead of waiting for them, so nothing of the dialog stays on screen.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) window->repaint();
  }
}

void CBusyCommand::BeforeModal() { PutCursor(false); }

void CBusyCommand::AfterModal() { ShowBusy(); }

bool CBusyCommand::IsBusy() { return g_bOverride; }

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
