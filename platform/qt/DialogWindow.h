// A dialog on screen: one widget per control model of a CDialog, kept in step with the models;
// the user's actions go to the dialog, which decides what they do.
#pragma once

#include "platform/Types.h"

class QWidget;
class CDialog;

// Shows the dialog modally over owner until the dialog ends; what EndDialog was given, IDCANCEL
// when the window went without it.
INT_PTR RunDialogWindow(CDialog& dialog, QWidget* owner);
