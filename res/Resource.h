// Resource ids of Lumatra: menus, icons, strings, accelerators, toolbar, dialogs and commands.
// The command and string ids in the 0xE000 range are the class library's standard ones.
#pragma once

#include "platform/Types.h"
#include "platform/dialog/CommandIds.h"

// Menus, accelerators, icons, toolbar and document strings: one id per frame kind.
#define IDR_MAINFRAME 128
#define IDR_BMPTYPE 129
#define IDR_JPGTYPE 130
#define IDR_JPCTYPE 131
#define IDR_JP2TYPE 132
#define IDR_JPPTYPE 133

// Dialog templates and the Usage dialog's icon.
#define IDD_ABOUTBOX 100
#define IDD_USAGE 145
#define IDI_USAGE 146

// Lumatra's own command (the Option menu item); ID_HELP_USING is its "Usage" item.
#define ID_OPTION 32774
