// The GUI's host: message boxes, file dialogs and the dialogs built from their templates, on Qt.
#pragma once

#include "platform/Host.h"

class QWidget;

class CQtHost : public CHost {
 public:
  int MessageBox(const char* text, const char* caption, UINT style) override;
  INT_PTR DoModalFileDialog(CFileDialog& dialog) override;
  INT_PTR DoModalDialog(CDialog& dialog) override;

  // The window that owns the boxes and dialogs: the active modal window, else the main frame.
  static QWidget* OwnerWindow();
};
