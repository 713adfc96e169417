// Resource ids of Lumatra: menus, icons, strings, accelerators, toolbar, dialogs and commands.
// The command and string ids in the 0xE000 range are the class library's standard ones; the
// platform's command routing defines some of them too, with the same values.
#pragma once

#include "platform/Types.h"

// Menus, accelerators, icons, toolbar and document strings: one id per frame kind.
#ifndef IDR_MAINFRAME
#define IDR_MAINFRAME 128
#endif
#ifndef IDR_BMPTYPE
#define IDR_BMPTYPE 129
#endif
#ifndef IDR_JPGTYPE
#define IDR_JPGTYPE 130
#endif
#ifndef IDR_JPCTYPE
#define IDR_JPCTYPE 131
#endif
#ifndef IDR_JP2TYPE
#define IDR_JP2TYPE 132
#endif
#ifndef IDR_JPPTYPE
#define IDR_JPPTYPE 133
#endif

// Dialog templates and the Usage dialog's icon.
#ifndef IDD_ABOUTBOX
#define IDD_ABOUTBOX 100
#endif
#ifndef IDD_USAGE
#define IDD_USAGE 145
#endif
#ifndef IDI_USAGE
#define IDI_USAGE 146
#endif

// Commands.
#ifndef ID_SEPARATOR
#define ID_SEPARATOR 0
#endif
#ifndef ID_OPTION
#define ID_OPTION 32774
#endif
#ifndef ID_FILE_NEW
#define ID_FILE_NEW 57600
#endif
#ifndef ID_FILE_OPEN
#define ID_FILE_OPEN 57601
#endif
#ifndef ID_FILE_CLOSE
#define ID_FILE_CLOSE 57602
#endif
#ifndef ID_FILE_SAVE
#define ID_FILE_SAVE 57603
#endif
#ifndef ID_FILE_SAVE_AS
#define ID_FILE_SAVE_AS 57604
#endif
#ifndef ID_FILE_PRINT
#define ID_FILE_PRINT 57607
#endif
#ifndef ID_FILE_MRU_FILE1
#define ID_FILE_MRU_FILE1 57616
#endif
#ifndef ID_FILE_MRU_LAST
#define ID_FILE_MRU_LAST 57631
#endif
#ifndef ID_EDIT_COPY
#define ID_EDIT_COPY 57634
#endif
#ifndef ID_EDIT_CUT
#define ID_EDIT_CUT 57635
#endif
#ifndef ID_EDIT_PASTE
#define ID_EDIT_PASTE 57637
#endif
#ifndef ID_EDIT_UNDO
#define ID_EDIT_UNDO 57643
#endif
#ifndef ID_WINDOW_NEW
#define ID_WINDOW_NEW 57648
#endif
#ifndef ID_WINDOW_ARRANGE
#define ID_WINDOW_ARRANGE 57649
#endif
#ifndef ID_WINDOW_CASCADE
#define ID_WINDOW_CASCADE 57650
#endif
#ifndef ID_WINDOW_TILE_HORZ
#define ID_WINDOW_TILE_HORZ 57651
#endif
#ifndef ID_APP_ABOUT
#define ID_APP_ABOUT 57664
#endif
#ifndef ID_APP_EXIT
#define ID_APP_EXIT 57665
#endif
#ifndef ID_HELP_USING
#define ID_HELP_USING 57668  // "Usage"
#endif
#ifndef ID_NEXT_PANE
#define ID_NEXT_PANE 57680
#endif
#ifndef ID_PREV_PANE
#define ID_PREV_PANE 57681
#endif

// Status-bar indicators and the control bars' own ids.
#ifndef ID_INDICATOR_CAPS
#define ID_INDICATOR_CAPS 59137
#endif
#ifndef ID_INDICATOR_NUM
#define ID_INDICATOR_NUM 59138
#endif
#ifndef ID_INDICATOR_SCRL
#define ID_INDICATOR_SCRL 59139
#endif
#ifndef AFX_IDW_TOOLBAR
#define AFX_IDW_TOOLBAR 59392
#endif
#ifndef AFX_IDW_STATUS_BAR
#define AFX_IDW_STATUS_BAR 59393
#endif

// Strings of the class library's own.
#ifndef AFX_IDS_APP_TITLE
#define AFX_IDS_APP_TITLE 57344
#endif
#ifndef AFX_IDS_IDLEMESSAGE
#define AFX_IDS_IDLEMESSAGE 57345
#endif
