/*
 * Makes and frees palette handles, counting those alive, and lets a CPalette own one at a time.
 */
#include "platform/Palette.h"

#include <atomic>

namespace {
std::atomic<int> g_livePalettes{0};
}

HPALETTE CreatePalette(const LOGPALETTE* logPalette) {
  if (!logPalette || logPalette->palVersion != 0x300) return nullptr;
  auto* palette = new PaletteObject;
  palette->entries.assign(logPalette->palPalEntry, logPalette->palPalEntry + logPalette->palNumEntries);
  ++g_livePalettes;
  return palette;
}

BOOL DeleteObject(HPALETTE palette) {
  if (!palette) return FALSE;
  delete palette;
  --g_livePalettes;
  return TRUE;
}

int LivePaletteCount() { return g_livePalettes.load(); }

BOOL CPalette::CreatePalette(const LOGPALETTE* logPalette) { return Attach(::CreatePalette(logPalette)); }

BOOL CPalette::Attach(HPALETTE handle) {
  // Refused while a handle is held, so Detach or DeleteObject must come first.
  if (!handle || m_hObject) return FALSE;
  m_hObject = handle;
  return TRUE;
}

HPALETTE CPalette::Detach() {
  HPALETTE handle = m_hObject;
  m_hObject = nullptr;
  return handle;
}

// Detach clears m_hObject as the handle is freed, so a second call, or the destructor after this
// one, finds null and frees nothing twice.
BOOL CPalette::DeleteObject() {
  if (!m_hObject) return FALSE;
  ::DeleteObject(Detach());
  return TRUE;
}
