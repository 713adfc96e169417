// A dialog template as data, in the form of a resource script's DIALOG statement: the dialog's
// caption, font, place and styles, and each control with its window class, id, text, place and
// styles. Places and sizes are in dialog units; a host turns them into pixels with the font.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

// Window styles.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
// Dialog styles.
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_SETFONT = 0x0040;
// Button styles (the low four bits give the kind).
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_TYPEMASK = 0x000F;
// Static styles; SS_ICON makes a static control show the icon that its text names.
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_ICON = 0x0003;
// Slider styles.
constexpr DWORD TBS_HORZ = 0x0000;
constexpr DWORD TBS_NOTICKS = 0x0010;

// The id of controls that no code addresses (a group box's frame, a label).
constexpr int IDC_STATIC = -1;

// Window classes of the controls.
inline constexpr const char* WC_BUTTON = "Button";
inline constexpr const char* WC_STATIC = "Static";
inline constexpr const char* TRACKBAR_CLASS = "msctls_trackbar32";

struct DialogControlTemplate {
  std::string windowClass;  // WC_BUTTON, WC_STATIC, TRACKBAR_CLASS
  int id;                   // IDC_STATIC where none
  std::string text;         // UTF-8
  int x, y, cx, cy;         // dialog units
  DWORD style;              // WS_* and the class's own styles
};

struct DialogTemplate {
  UINT id;              // resource number
  std::string caption;  // UTF-8
  std::string fontName;
  int fontPointSize;
  int x, y, cx, cy;  // dialog units
  DWORD style;
  std::vector<DialogControlTemplate> controls;  // in tab (template) order
};

// An icon control's text names its icon resource: "#128".
std::string IconName(UINT id);
// The icon id named by such a text, 0 for any other text.
UINT IconIdFromName(const std::string& name);
