// The device context: where a view draws. The GUI's context paints on a QPainter; the tests'
// context records each call.
#pragma once

#include "platform/Palette.h"
#include "platform/Types.h"

class CDC;
using HDC = CDC*;

class CDC {
 public:
  virtual ~CDC() = default;
  HDC GetSafeHdc() { return this; }

  // Selects a palette (null: the default one) and returns the one selected before.
  CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
  UINT RealizePalette();
  CPalette* GetSelectedPalette() const { return m_pPalette; }

  // Draws a bottom-up DIB from the source rectangle into the destination rectangle.
  virtual int DoStretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                              int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) = 0;
  // Maps the palette's colours for this context; returns how many entries were mapped.
  virtual UINT DoRealizePalette(HPALETTE palette) = 0;

 protected:
  virtual void OnSelectPalette(CPalette* /*palette*/, BOOL /*forceBackground*/) {}

 private:
  CPalette* m_pPalette = nullptr;
};

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
UINT RealizePalette(HDC dc);
