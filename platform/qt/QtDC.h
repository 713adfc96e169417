// A device context that paints on a QPainter. Bitmaps in a form Qt has (24, 32, 16 and 8 bits,
// 1 bit) are shown from their own rows; 4-bit rows are expanded for the painted band only; other
// forms are converted once into the cache given. Only the part of the bitmap that falls into
// the exposed rectangle is painted.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <map>
#include <tuple>

#include "platform/DC.h"

// Converted bitmaps, by the rows and header they came from. Valid while those stay unchanged,
// which holds for a document: its image is filled once, when it is opened. The views of one
// document share one cache.
struct DibDrawCache {
  using Key = std::tuple<const void*, const void*, LONG, LONG, WORD>;
  std::map<Key, QImage> images;
  int conversions = 0;  // how many bitmaps were converted, for tests
};

// The bitmap smoothed down to one size for a zoomed-out view: the last one asked for.
struct ScaledDibCache {
  DibDrawCache::Key key{};
  QSize size;
  QImage image;      // top-down, as the screen shows it
  int scalings = 0;  // how many times a picture was scaled, for tests
};

class CQtDC : public CDC {
 public:
  // `exposed`, in the painter's device pixels, is the part that needs painting; empty: the
  // whole device.
  explicit CQtDC(QPainter& painter, DibDrawCache* cache = nullptr, QRect exposed = QRect(),
                 ScaledDibCache* scaled = nullptr)
      : m_painter(painter), m_pCache(cache), m_exposed(exposed), m_pScaled(scaled) {}

  // Draws at the painter's transform: at 1:1 and enlarged pixel for pixel (each source pixel a
  // block of screen pixels), reduced with smoothing.
  int DoStretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                      int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) override;
  // The screen shows true colour: every entry keeps its own colour.
  UINT DoRealizePalette(HPALETTE palette) override;

  QPainter& Painter() { return m_painter; }
  UINT RealizedCount() const { return m_nRealized; }

  // The bitmap as Qt can paint it, rows as they lie in memory (bottom-up for a positive
  // height); null when the format is not one of BI_RGB and BI_BITFIELDS at 1, 4, 8, 16, 24 or
  // 32 bits. `wrapped` tells whether the image shares the bitmap's rows (4-bit rows and
  // bit fields that Qt has no format for are converted here).
  static QImage WrapDib(const void* bits, const BITMAPINFO* info, bool* wrapped);

 private:
  QPainter& m_painter;
  DibDrawCache* m_pCache;
  QRect m_exposed;
  ScaledDibCache* m_pScaled;
  UINT m_nRealized = 0;
};
