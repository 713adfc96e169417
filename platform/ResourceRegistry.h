// The program's resources by id, as the class library finds them in the executable: strings,
// menus, accelerator tables, toolbars and icons. The program registers its own at start; the
// frames, bars and dialogs of the platform look them up and name no resource themselves.
// The first registration of an id stands, so what a lookup returned stays valid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace resource {

// One menu entry. A popup has items; a separator has neither text nor id.
struct MenuItem {
  const char* text = nullptr;
  UINT id = 0;
  bool separator = false;
  bool grayed = false;
  std::vector<MenuItem> items;
};

// Accelerator flags, as in the resource compiler's table.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;
// Virtual-key codes that tables use besides letters (which are their capital ASCII codes).
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
constexpr WORD VK_F6 = 0x75;

struct Accelerator {
  BYTE flags;
  WORD key;
  UINT command;
};

// A toolbar: button size, the commands in order (ID_SEPARATOR for a gap) and its bitmap, one
// image per button left to right.
struct ToolBarData {
  int buttonWidth = 0;
  int buttonHeight = 0;
  std::vector<UINT> items;
  int imageCount = 0;
  // imageCount x buttonWidth by buttonHeight pixels, rows top-down, 0xAARRGGBB.
  std::vector<std::uint32_t> bitmap;
};

// Draws an icon at size x size pixels, rows top-down, 0xAARRGGBB.
using IconPainter = std::vector<std::uint32_t> (*)(UINT id, int size);

void AddString(UINT id, const char* text);
// The string with that id, or null where there is none.
const char* String(UINT id);
// Field `index` of string resource id, whose fields are joined by '\n' (a command's prompt and
// tip, a template's document string); empty when there is no such string or field.
std::string StringField(UINT id, int index);

void AddMenu(UINT id, std::vector<MenuItem> menuBar);
// The menu bar with that id, or null.
const std::vector<MenuItem>* Menu(UINT id);

void AddAcceleratorTable(UINT id, std::vector<Accelerator> table);
const std::vector<Accelerator>* AcceleratorTable(UINT id);

void AddToolBar(UINT id, ToolBarData toolBar);
const ToolBarData* ToolBar(UINT id);

void AddIcon(UINT id, IconPainter painter);
// The icon drawn at size x size; empty where there is no icon of that id.
std::vector<std::uint32_t> Icon(UINT id, int size);

}  // namespace resource
