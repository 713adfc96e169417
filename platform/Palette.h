// Palettes: a handle made from a LOGPALETTE, and the class library's object that owns one.
#pragma once

#include <vector>

#include "platform/Types.h"

struct PaletteObject {
  std::vector<PALETTEENTRY> entries;
};
using HPALETTE = PaletteObject*;

HPALETTE CreatePalette(const LOGPALETTE* logPalette);
BOOL DeleteObject(HPALETTE palette);
// Handles alive in the process, so tests can see that none leak.
int LivePaletteCount();

class CPalette {
 public:
  CPalette() = default;
  ~CPalette() { DeleteObject(); }
  CPalette(const CPalette&) = delete;
  CPalette& operator=(const CPalette&) = delete;

  BOOL CreatePalette(const LOGPALETTE* logPalette);
  BOOL Attach(HPALETTE handle);
  HPALETTE Detach();
  // Deletes the handle held, if any.
  BOOL DeleteObject();
  HPALETTE GetSafeHandle() const { return m_hObject; }
  operator HPALETTE() const { return m_hObject; }  // NOLINT

  HPALETTE m_hObject = nullptr;
};
