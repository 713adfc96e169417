/*
 * Forwards each request for a box or dialog to its Qt counterpart, with OwnerWindow choosing the
 * parent.
 */
#include "platform/qt/QtHost.h"

#include <QApplication>

#include "platform/qt/DialogWindow.h"
#include "platform/qt/FrameWnd.h"
#include "platform/qt/QtFileDialog.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/WinApp.h"

QWidget* CQtHost::OwnerWindow() {
  // The modal window comes first, so that a box opened from a dialog belongs to that dialog and
  // not to the frame it blocks.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd) {
    if (auto* frame = dynamic_cast<CFrameWnd*>(app->m_pMainWnd)) return frame->GetWidget();
  }
  // Without a main frame the active window serves; it may be null.
  return QApplication::activeWindow();
}

int CQtHost::MessageBox(const char* text, const char* caption, UINT style) {
  return ShowQtMessageBox(OwnerWindow(), text, caption, style);
}

INT_PTR CQtHost::DoModalFileDialog(CFileDialog& dialog) { return RunQtFileDialog(OwnerWindow(), dialog); }

INT_PTR CQtHost::DoModalDialog(CDialog& dialog) { return RunDialogWindow(dialog, OwnerWindow()); }
