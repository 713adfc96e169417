/*
 * Keeps a context's selected palette and passes drawing and palette mapping to the virtual methods
 * of the concrete context; the free functions accept a null context and return 0 for it.
 */
#include "platform/DC.h"

CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground) {
  CPalette* previous = m_pPalette;
  m_pPalette = palette;
  // Called after the member is set, so an override already sees the new palette as the selected
  // one.
  OnSelectPalette(palette, forceBackground);
  return previous;
}

UINT CDC::RealizePalette() { return DoRealizePalette(m_pPalette ? m_pPalette->GetSafeHandle() : nullptr); }

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  if (!dc) return 0;
  return dc->DoStretchDIBits(xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits, info, usage,
                             rop);
}

UINT RealizePalette(HDC dc) { return dc ? dc->RealizePalette() : 0; }
