/*
 * Draws device-independent bitmaps through a QPainter. DoStretchDIBits takes a QImage from the
 * cache or from WrapDib, which lays an image over uncompressed 24- and 8-bit rows and hands other
 * formats to Convert. Images keep the row order of memory throughout; only the painter's transform
 * turns a bottom-up picture upright. A wrapped image borrows the caller's rows, so they must
 * outlive it.
 */
#include "platform/qt/QtDC.h"

#include <QList>
#include <cstdlib>
#include <cstring>

#include "platform/DibStride.h"

namespace {

// The number of entries to read from the colour table, never more than the depth can address. At 4
// bits a biClrUsed of 10 gives 10, while 0 or 20 gives 16. Above 8 bits no table is read.
int ColourCount(const BITMAPINFOHEADER& header) {
  if (header.biBitCount > 8) return 0;
  const int full = 1 << header.biBitCount;
  return header.biClrUsed > 0 && static_cast<int>(header.biClrUsed) < full ? static_cast<int>(header.biClrUsed) : full;
}

QList<QRgb> ColourTable(const BITMAPINFO* info) {
  QList<QRgb> table;
  const int count = ColourCount(info->bmiHeader);
  const RGBQUAD* colours = info->bmiColors;
  for (int i = 0; i < count; ++i) table << qRgb(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue);
  return table;
}

// One channel of a bit-field pixel, scaled to 0..255.
struct Field {
  DWORD mask = 0;
  int shift = 0;
  DWORD max = 0;
  explicit Field(DWORD m) : mask(m) {
    // A mask of zero has no set bit for the loop below to stop at. Leaving here keeps max at 0,
    // which makes Get return 0 instead of dividing by it.
    if (!mask) return;
    while (((mask >> shift) & 1) == 0) ++shift;
    max = mask >> shift;
  }
  // For the mask 0x7C00 the shift is 10 and max is 31, so a pixel of 0x4000 holds 16 and comes out
  // as 16 * 255 / 31 = 131.
  int Get(DWORD pixel) const { return max ? static_cast<int>(((pixel & mask) >> shift) * 255 / max) : 0; }
};

// Copies the rows into a 32-bit image, through the colour table up to 8 bits and through channel
// masks at 16 and 32. A null image means an unsupported format or a failed allocation.
QImage Convert(const BYTE* bits, const BITMAPINFO* info, int width, int height, int stride) {
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const int depth = header.biBitCount;
  DWORD masks[3] = {0, 0, 0};
  if (header.biCompression == BI_BITFIELDS && (depth == 16 || depth == 32)) {
    // With BI_BITFIELDS the three channel masks lie where the colour table would otherwise begin.
    std::memcpy(masks, info->bmiColors, sizeof(masks));
  } else if (header.biCompression == BI_RGB && depth == 16) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (header.biCompression == BI_RGB && depth == 32) {
    masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
  } else if (header.biCompression != BI_RGB || (depth != 1 && depth != 4 && depth != 8)) {
    return QImage();
  }
  const Field red(masks[0]), green(masks[1]), blue(masks[2]);
  const QList<QRgb> table = ColourTable(info);
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  for (int y = 0; y < height; ++y) {
    const BYTE* row = bits + static_cast<size_t>(y) * static_cast<size_t>(stride);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      if (depth <= 8) {
        const int perByte = 8 / depth;
        // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 5 is in byte 2
        // with a shift of 8 - 4 * 2 = 0, the low half.
        const int shift = 8 - depth * (1 + x % perByte);
        const int index = (row[x / perByte] >> shift) & ((1 << depth) - 1);
        out[x] = index < table.size() ? table[index] : qRgb(0, 0, 0);
      } else {
        DWORD pixel = 0;
        if (depth == 16) {
          pixel = static_cast<DWORD>(row[2 * x] | (row[2 * x + 1] << 8));
        } else {
          // Copied bytewise because the caller's rows need not be aligned for a DWORD.
          std::memcpy(&pixel, row + 4 * x, 4);
        }
        out[x] = qRgb(red.Get(pixel), green.Get(pixel), blue.Get(pixel));
      }
    }
  }
  return image;
}

}  // namespace

QImage CQtDC::WrapDib(const void* bits, const BITMAPINFO* info, bool* wrapped) {
  *wrapped = false;
  if (!bits || !info) return QImage();
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const int width = header.biWidth;
  // The sign of biHeight tells only the row order, which DoStretchDIBits deals with when it draws.
  const int height = std::abs(header.biHeight);
  if (width <= 0 || height <= 0 || header.biBitCount == 0) return QImage();
  const int stride = static_cast<int>(DibRowStride(static_cast<std::uint64_t>(width), header.biBitCount));
  const auto* rows = static_cast<const uchar*>(bits);
  if (header.biCompression == BI_RGB && header.biBitCount == 24) {
    *wrapped = true;
    // Format_BGR888 has the byte order of a 24-bit bitmap, so the rows need no conversion.
    return QImage(rows, width, height, stride, QImage::Format_BGR888);
  }
  if (header.biCompression == BI_RGB && header.biBitCount == 8) {
    QImage image(rows, width, height, stride, QImage::Format_Indexed8);
    QList<QRgb> table = ColourTable(info);
    // Indices past the table's end show black, as they would on the screen.
    while (table.size() < 256) table << qRgb(0, 0, 0);
    // Setting the table can make Qt detach the image from the read-only rows and copy them.
    // Comparing the pointers afterwards tells whether the rows are still shared.
    image.setColorTable(table);
    *wrapped = image.constBits() == rows;
    return image;
  }
  return Convert(rows, info, width, height, stride);
}

int CQtDC::DoStretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                           int srcHeight, const void* bits, const BITMAPINFO* info, UINT /*usage*/, DWORD /*rop*/) {
  // A source size of zero would divide by zero in the scales below. The result 0 means that
  // nothing was drawn.
  if (!bits || !info || srcWidth == 0 || srcHeight == 0) return 0;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  QImage image;
  bool wrapped = false;
  const bool cacheable = header.biBitCount != 24 && header.biBitCount != 8;
  const DibDrawCache::Key key{bits, info, header.biWidth, header.biHeight, header.biBitCount};
  if (cacheable && m_pCache) {
    const auto it = m_pCache->images.find(key);
    if (it != m_pCache->images.end()) image = it->second;
  }
  if (image.isNull()) {
    image = WrapDib(bits, info, &wrapped);
    if (image.isNull()) return 0;
    if (!wrapped && m_pCache) {
      m_pCache->images[key] = image;
      ++m_pCache->conversions;
    }
  }
  // The transform and render hint set here must not leak into later painting, so restore undoes
  // them.
  m_painter.save();
  m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const double scaleX = static_cast<double>(destWidth) / srcWidth;
  const double scaleY = static_cast<double>(destHeight) / srcHeight;
  if (header.biHeight > 0) {
    // Row 0 in memory is the bottom of the picture: the source's first row goes to the bottom
    // of the destination.
    m_painter.translate(xDest, yDest + destHeight);
    // The negative scale makes rows climb from the bottom edge. With yDest 10, destHeight 200 and
    // srcHeight 100, the origin is at 210; row 0 covers 210 up to 208, and row 99 ends at 10.
    m_painter.scale(scaleX, -scaleY);
  } else {
    m_painter.translate(xDest, yDest);
    m_painter.scale(scaleX, scaleY);
  }
  m_painter.drawImage(QRectF(0, 0, srcWidth, srcHeight), image, QRectF(xSrc, ySrc, srcWidth, srcHeight));
  m_painter.restore();
  return srcHeight;
}

// No colours are mapped; the result is the number of entries in the palette, or 0 for a null one.
UINT CQtDC::DoRealizePalette(HPALETTE palette) {
  m_nRealized = palette ? static_cast<UINT>(palette->entries.size()) : 0;
  return m_nRealized;
}
