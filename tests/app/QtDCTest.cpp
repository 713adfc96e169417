// The QPainter device context: bottom-up rows shown upright, colours from the rows and the
// colour table, 24- and 8-bit rows shown in place, other depths converted once.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/DibStride.h"
#include "platform/qt/QtDC.h"

namespace {

// A bitmap block: header, colour table, rows.
struct Dib {
  // The header, colour table and rows share one allocation, because StretchDIBits finds the table
  // through the BITMAPINFO pointer, directly behind the header.
  std::vector<unsigned char> block;
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(block.data()); }
  // The rows begin after the 40-byte header and four bytes for each table entry or mask. With
  // three colours that is 40 + 12 = byte 52.
  unsigned char* Bits() { return block.data() + 40 + 4 * colours; }
  int colours = 0;
};

// A negative height makes a top-down bitmap. Masks take up table space, so they count in
// dib.colours and move the rows back, but biClrUsed gets the real colours alone. Table and pixels
// start as zeros, and the tests fill them in afterwards.
Dib MakeDib(int width, int height, int bits, int colours, DWORD compression = BI_RGB, int masks = 0) {
  Dib dib;
  dib.colours = colours + masks;
  const auto stride = static_cast<int>(DibRowStride(width, bits));
  const int rows = height < 0 ? -height : height;
  dib.block.assign(static_cast<size_t>(40 + 4 * dib.colours + stride * rows), 0);
  BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bits);
  header.biCompression = compression;
  header.biClrUsed = static_cast<DWORD>(colours);
  std::memcpy(dib.block.data(), &header, 40);
  return dib;
}

// Draws the whole bitmap at the given size onto a black target, so a pixel that was not drawn
// reads as black. Passing the same cache to two calls lets the second reuse what the first
// converted.
QImage Paint(Dib& dib, int width, int height, DibDrawCache* cache = nullptr) {
  QImage target(width, height, QImage::Format_RGB32);
  target.fill(Qt::black);
  QPainter painter(&target);
  CQtDC dc(painter, cache);
  // Top-down bitmaps store a negative height, but the source rectangle needs the number of rows,
  // so the sign is dropped.
  const LONG h = dib.Info()->bmiHeader.biHeight;
  StretchDIBits(&dc, 0, 0, width, height, 0, 0, dib.Info()->bmiHeader.biWidth, h < 0 ? -h : h, dib.Bits(), dib.Info(),
                DIB_RGB_COLORS, SRCCOPY);
  painter.end();
  return target;
}

}  // namespace

TEST(QtDCTest, TwentyFourBitRowsShowUprightInPlace) {
  // 2 x 2: the first row in memory is the bottom one.
  Dib dib = MakeDib(2, 2, 24, 0);
  // Pixels are stored as blue, green, red, so 0, 0, 255 is red. Two pixels take 6 bytes, padded to
  // the 8-byte stride.
  const unsigned char rows[] = {
      0,   0, 255, 0,   255, 0,   0, 0,  // bottom: red, green, padding
      255, 0, 0,   255, 255, 255, 0, 0,  // top: blue, white, padding
  };
  std::memcpy(dib.Bits(), rows, sizeof(rows));
  bool wrapped = false;
  const QImage image = CQtDC::WrapDib(dib.Bits(), dib.Info(), &wrapped);
  EXPECT_TRUE(wrapped);
  // An equal address shows that no pixels were copied. constBits is used because bits() may detach
  // the image and give a different address. The wrapped image still starts with the bottom row, so
  // turning it upright is left to the drawing.
  EXPECT_EQ(image.constBits(), dib.Bits());
  const QImage shown = Paint(dib, 2, 2);
  EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(shown.pixel(1, 0), qRgb(255, 255, 255));
  EXPECT_EQ(shown.pixel(0, 1), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(1, 1), qRgb(0, 255, 0));
}

TEST(QtDCTest, TopDownRowsAreNotFlipped) {
  Dib dib = MakeDib(1, -2, 24, 0);
  // One 24-bit pixel takes 3 bytes, padded to 4, so the second row starts at the fifth byte.
  const unsigned char rows[] = {0, 0, 255, 0, 255, 0, 0, 0};  // top red, bottom blue
  std::memcpy(dib.Bits(), rows, sizeof(rows));
  const QImage shown = Paint(dib, 1, 2);
  EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(0, 1), qRgb(0, 0, 255));
}

TEST(QtDCTest, EightBitRowsUseTheColourTableInPlace) {
  Dib dib = MakeDib(3, 1, 8, 3);
  RGBQUAD* table = dib.Info()->bmiColors;
  // RGBQUAD also runs blue, green, red: {200, 100, 50} must come out as qRgb(50, 100, 200). The
  // unequal channels would reveal a swap.
  table[0] = RGBQUAD{10, 20, 30, 0};
  table[1] = RGBQUAD{200, 100, 50, 0};
  table[2] = RGBQUAD{0, 0, 0, 0};
  // Indices 1, 0 and 2, then one byte of padding. Using the entries out of order shows that the
  // table is really looked up.
  const unsigned char row[] = {1, 0, 2, 0};
  std::memcpy(dib.Bits(), row, sizeof(row));
  bool wrapped = false;
  const QImage image = CQtDC::WrapDib(dib.Bits(), dib.Info(), &wrapped);
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(image.constBits(), dib.Bits());
  const QImage shown = Paint(dib, 3, 1);
  EXPECT_EQ(shown.pixel(0, 0), qRgb(50, 100, 200));
  EXPECT_EQ(shown.pixel(1, 0), qRgb(30, 20, 10));
  EXPECT_EQ(shown.pixel(2, 0), qRgb(0, 0, 0));
}

// Every form a document holds is shown from its own rows; 4-bit rows are expanded for the
// painted band only; bit fields Qt has no format for are converted once, into the cache.
TEST(QtDCTest, EachDepthIsShownFromItsRowsOrConvertedOnce) {
  struct Case {
    int bits;
    DWORD compression;
    std::vector<unsigned char> row;  // one row of two pixels: red then blue
    int colours;
    std::vector<DWORD> masks;
    bool wrapped;     // the image Qt paints shares the bitmap's rows
    int conversions;  // copies made into the cache over two paints
  };
  const Case cases[] = {
      {1, BI_RGB, {0x40, 0, 0, 0}, 2, {}, true, 0},                                        // indices 0 then 1
      {4, BI_RGB, {0x01, 0, 0, 0}, 2, {}, false, 0},                                       // indices 0 then 1
      {16, BI_RGB, {0x00, 0x7C, 0x1F, 0x00}, 0, {}, true, 0},                              // 5-5-5
      {32, BI_RGB, {0, 0, 255, 0, 255, 0, 0, 0}, 0, {}, true, 0},                          // blue, green, red, unused
      {16, BI_BITFIELDS, {0x00, 0xF8, 0x1F, 0x00}, 0, {0xF800, 0x07E0, 0x001F}, true, 0},  // 5-6-5
      {16, BI_BITFIELDS, {0x00, 0x7C, 0x1F, 0x00}, 0, {0x7C00, 0x03E0, 0x001F}, true, 0},  // 5-5-5
      {32, BI_BITFIELDS, {0, 0, 255, 0, 255, 0, 0, 0}, 0, {0xFF0000, 0xFF00, 0xFF}, true, 0},
      // 10-10-10: no Qt format; red at the top 10 bits of 30.
      {32, BI_BITFIELDS, {0x00, 0x00, 0xF0, 0x3F, 0xFF, 0x03, 0x00, 0x00}, 0, {0x3FF00000, 0xFFC00, 0x3FF}, false, 1},
      // 4-4-4 in 16 bits, each channel widened by the table.
      {16, BI_BITFIELDS, {0x00, 0x0F, 0x0F, 0x00}, 0, {0x0F00, 0x00F0, 0x000F}, false, 1},
  };
  for (const Case& c : cases) {
    const auto maskCount = static_cast<int>(c.masks.size());
    Dib dib = MakeDib(2, 1, c.bits, c.colours, c.compression, maskCount);
    if (c.colours == 2) {
      dib.Info()->bmiColors[0] = RGBQUAD{0, 0, 255, 0};
      dib.Info()->bmiColors[1] = RGBQUAD{255, 0, 0, 0};
    }
    if (maskCount) std::memcpy(dib.Info()->bmiColors, c.masks.data(), 4 * c.masks.size());
    std::memcpy(dib.Bits(), c.row.data(), c.row.size());
    bool wrapped = false;
    const QImage image = CQtDC::WrapDib(dib.Bits(), dib.Info(), &wrapped);
    EXPECT_EQ(wrapped, c.wrapped) << c.bits << " bits, masks " << maskCount;
    EXPECT_EQ(wrapped, image.constBits() == dib.Bits()) << c.bits;
    DibDrawCache cache;
    const QImage first = Paint(dib, 2, 1, &cache);
    const QImage second = Paint(dib, 2, 1, &cache);
    EXPECT_EQ(cache.conversions, c.conversions) << c.bits << " bits, masks " << maskCount;
    EXPECT_EQ(first.pixel(0, 0), qRgb(255, 0, 0)) << c.bits << " bits, masks " << maskCount;
    EXPECT_EQ(first.pixel(1, 0), qRgb(0, 0, 255)) << c.bits << " bits, masks " << maskCount;
    EXPECT_EQ(first, second);
  }
}

TEST(QtDCTest, UnknownFormatsDrawNothing) {
  Dib dib = MakeDib(2, 2, 8, 2, BI_RLE8);
  QImage target(2, 2, QImage::Format_RGB32);
  target.fill(Qt::black);
  QPainter painter(&target);
  CQtDC dc(painter);
  // The result is the number of source rows drawn, so 0 means nothing was drawn.
  EXPECT_EQ(StretchDIBits(&dc, 0, 0, 2, 2, 0, 0, 2, 2, dib.Bits(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(&dc, 0, 0, 2, 2, 0, 0, 2, 2, nullptr, dib.Info(), DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(QtDCTest, SourceRectangleCountsFromTheBottomAndScales) {
  // 1 x 2, bottom row red, top row blue; draw only the bottom row, doubled.
  Dib dib = MakeDib(1, 2, 24, 0);
  const unsigned char rows[] = {0, 0, 255, 0, 255, 0, 0, 0};
  std::memcpy(dib.Bits(), rows, sizeof(rows));
  QImage target(2, 2, QImage::Format_RGB32);
  target.fill(Qt::black);
  QPainter painter(&target);
  CQtDC dc(painter);
  // Source y = 0 with height 1 picks the bottom row, the first in memory. The result is 1, the
  // source rows used, although two target rows are filled.
  EXPECT_EQ(StretchDIBits(&dc, 0, 0, 2, 2, 0, 0, 1, 1, dib.Bits(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 1);
  painter.end();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(target.pixel(x, y), qRgb(255, 0, 0)) << x << "," << y;
}

TEST(QtDCTest, RealisingAPaletteMapsEveryEntry) {
  QImage target(1, 1, QImage::Format_RGB32);
  QPainter painter(&target);
  CQtDC dc(painter);
  // The entries follow the palette header in the same block. They stay zero, since the test counts
  // mapped entries and does not look at their colours.
  std::vector<unsigned char> block(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
  auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
  logical->palVersion = 0x300;
  logical->palNumEntries = 3;
  CPalette palette;
  ASSERT_TRUE(palette.CreatePalette(logical));
  dc.SelectPalette(&palette, FALSE);
  EXPECT_EQ(dc.RealizePalette(), 3u);
  // With no palette selected there is nothing left to map, so the count must fall to 0.
  dc.SelectPalette(nullptr, FALSE);
  EXPECT_EQ(dc.RealizePalette(), 0u);
}

// Reduced pictures are smoothed the right way up: at a whole step exactly as Qt smooths the
// whole picture, at any other zoom (two stages) within a few levels of it on a smooth picture.
TEST(QtDCTest, ReducedPicturesMatchQtsSmoothScaleOfTheWholePicture) {
  const struct {
    int width, height;
    double zoom;
    int tolerance;
  } cases[] = {{1000, 700, 0.25, 0}, {1003, 701, 0.3, 3}, {640, 480, 2.0 / 3, 3}, {1201, 301, 0.158, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zoom);
    Dib dib = MakeDib(c.width, c.height, 24, 0);
    const auto stride = static_cast<int>(DibRowStride(c.width, 24));
    QImage upright(c.width, c.height, QImage::Format_RGB32);
    for (int y = 0; y < c.height; ++y) {
      unsigned char* row = dib.Bits() + static_cast<size_t>(c.height - 1 - y) * stride;  // bottom-up
      for (int x = 0; x < c.width; ++x) {
        const int r = x * 255 / c.width, g = y * 255 / c.height, b = (x + y) * 127 / (c.width + c.height);
        row[3 * x] = static_cast<unsigned char>(b);
        row[3 * x + 1] = static_cast<unsigned char>(g);
        row[3 * x + 2] = static_cast<unsigned char>(r);
        upright.setPixel(x, y, qRgb(r, g, b));
      }
    }
    const int w = static_cast<int>(c.width * c.zoom + 1e-9);
    const int h = static_cast<int>(c.height * c.zoom + 1e-9);
    const QImage reference = upright.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage target(w, h, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
      QPainter painter(&target);
      painter.scale(c.zoom, c.zoom);
      CQtDC dc(painter);
      StretchDIBits(&dc, 0, 0, c.width, c.height, 0, 0, c.width, c.height, dib.Bits(), dib.Info(), DIB_RGB_COLORS,
                    SRCCOPY);
    }
    int worst = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const QRgb a = target.pixel(x, y), b = reference.pixel(x, y);
        worst = std::max(
            {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      }
    }
    EXPECT_LE(worst, c.tolerance);
  }
}
