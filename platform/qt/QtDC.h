// A device context that paints on a QPainter. 24- and 8-bit bottom-up rows are shown in place,
// flipped by the painter's transform; other depths are converted once into the cache given.
#pragma once

#include <QImage>
#include <QPainter>
#include <map>
#include <tuple>

#include "platform/DC.h"

// Converted bitmaps, by the rows and header they came from. Valid while those stay unchanged,
// which holds for a view's document: its image is filled once, when it is opened.
struct DibDrawCache {
  using Key = std::tuple<const void*, const void*, LONG, LONG, WORD>;
  std::map<Key, QImage> images;
  int conversions = 0;  // how many bitmaps were converted, for tests
};

class CQtDC : public CDC {
 public:
  explicit CQtDC(QPainter& painter, DibDrawCache* cache = nullptr) : m_painter(painter), m_pCache(cache) {}

  int DoStretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                      int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) override;
  // The screen shows true colour: every entry keeps its own colour.
  UINT DoRealizePalette(HPALETTE palette) override;

  QPainter& Painter() { return m_painter; }
  UINT RealizedCount() const { return m_nRealized; }

  // The bitmap as Qt can paint it, rows as they lie in memory (bottom-up for a positive
  // height); null when the format is not one of BI_RGB and BI_BITFIELDS at 1, 4, 8, 16, 24 or
  // 32 bits. `wrapped` tells whether the image shares the bitmap's rows.
  static QImage WrapDib(const void* bits, const BITMAPINFO* info, bool* wrapped);

 private:
  QPainter& m_painter;
  DibDrawCache* m_pCache;
  UINT m_nRealized = 0;
};
