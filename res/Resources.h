// The application's resources as data: string table, menus, accelerator table, toolbar and
// icons. Toolkit-neutral: the Qt host turns them into widgets, tests read them directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "platform/dialog/DialogTemplate.h"
#include "res/Resource.h"

namespace res {

// The string with that id, or null where the table has none.
const char* LoadString(UINT id);

// One menu entry. A popup has items; a separator has neither text nor id.
struct MenuItem {
  const char* text = nullptr;
  UINT id = 0;
  bool separator = false;
  bool grayed = false;
  std::vector<MenuItem> items;
};
// The menu bar with that id (128 to 133), or null.
const std::vector<MenuItem>* LoadMenu(UINT id);

// Accelerator flags, as in the resource compiler's table.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;
// Virtual-key codes used by the table (letters are their capital ASCII codes).
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
constexpr WORD VK_F6 = 0x75;

struct Accelerator {
  BYTE flags;
  WORD key;
  UINT command;
};
const std::vector<Accelerator>* LoadAccelerators(UINT id);

// A toolbar: button size, the commands in order (ID_SEPARATOR for a gap) and its bitmap, one
// image per button left to right, as rows of palette letters.
struct Toolbar {
  int buttonWidth;
  int buttonHeight;
  std::vector<UINT> items;
  // Row r of the strip of every image, imageCount x buttonWidth letters long.
  std::vector<std::string> bitmap;
  int imageCount;
};
const Toolbar* LoadToolBar(UINT id);
// The colour (0xAARRGGBB) of a letter of the toolbar bitmap; '.' is transparent.
std::uint32_t ToolbarColour(char letter);

// An icon drawn at size x size pixels, rows top-down, 0xAARRGGBB; empty where there is no icon
// of that id (there is none for 133).
std::vector<std::uint32_t> LoadIcon(UINT id, int size);
// The ids that have icons.
const std::vector<UINT>& IconIds();

// An icon control's text in a dialog template names its icon resource: "#128".
std::string IconName(UINT id);
// The icon id named by such a text, 0 for any other text.
UINT IconIdFromName(const std::string& name);
// The static style that makes a static control show an icon.
constexpr DWORD SS_ICON = 0x0003;

// Dialog templates 100 (About) and 145 (Usage).
const DialogTemplate& AboutDialogTemplate();
const DialogTemplate& UsageDialogTemplate();
// Registers dialog templates 100 (About) and 145 (Usage) with the platform's template table.
void RegisterInfoDialogTemplates();

}  // namespace res
