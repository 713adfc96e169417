// The class library's message box on a QMessageBox: the style's buttons and icon, the caption
// or the application's title, and the pressed button's id back.
#pragma once

#include "platform/Types.h"

class QWidget;

// caption null means the application's title.
int ShowQtMessageBox(QWidget* owner, const char* text, const char* caption, UINT style);
