// The window menu of an MDI child window as the class library has it.
#pragma once

#include "platform/Types.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

// No "Stay on Top", Close on Ctrl+F4, and Next (Ctrl+F6) to the following child window.
void ShapeSystemMenu(QMdiSubWindow* window, QMenu* menu, QMdiArea* area);
// The string id of a window-menu command's prompt: Restore, Move, Size, Minimize, Maximize,
// Close, Next; 0 for anything else.
UINT SystemCommandOf(const QAction* action);
