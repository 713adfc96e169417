#include "platform/qt/QtDC.h"

#include <QList>
#include <QPaintDevice>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/DibStride.h"

namespace {

// The number of entries to read from the colour table, never more than the depth can address. At 4
// bits a biClrUsed of 10 gives 10, while 0 or 20 gives 16. Above 8 bits no table is read.
int ColourCount(const BITMAPINFOHEADER& header) {
  if (header.biBitCount > 8) return 0;
  const int full = 1 << header.biBitCount;
  return header.biClrUsed > 0 && static_cast<int>(header.biClrUsed) < full ? static_cast<int>(header.biClrUsed) : full;
}

// The colour table, at least `size` entries: indices past the table's end show black, as they
// would on the screen.
QList<QRgb> ColourTable(const BITMAPINFO* info, int size) {
  QList<QRgb> table;
  const int count = ColourCount(info->bmiHeader);
  const RGBQUAD* colours = info->bmiColors;
  table.reserve(std::max(count, size));
  for (int i = 0; i < count; ++i) table << qRgb(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue);
  while (table.size() < size) table << qRgb(0, 0, 0);
  return table;
}

// How a bitmap reaches the screen.
enum class Form {
  none,       // not drawn
  wrapped,    // Qt paints the rows as they lie
  nibbles,    // 4-bit rows, expanded to 8 bits for the painted band
  converted,  // bit fields Qt has no format for: one converted copy
};

struct DibForm {
  Form form = Form::none;
  QImage::Format format = QImage::Format_Invalid;
  DWORD masks[3] = {0, 0, 0};
};

DibForm FormOf(const BITMAPINFO* info) {
  const BITMAPINFOHEADER& header = info->bmiHeader;
  DibForm result;
  const WORD depth = header.biBitCount;
  if (header.biCompression == BI_RGB) {
    switch (depth) {
      case 1:
        result.format = QImage::Format_Mono;
        break;
      case 4:
        result.form = Form::nibbles;
        result.format = QImage::Format_Indexed8;
        return result;
      case 8:
        result.format = QImage::Format_Indexed8;
        break;
      case 16:
        result.format = QImage::Format_RGB555;
        break;
      case 24:
        result.format = QImage::Format_BGR888;
        break;
      case 32:
        result.format = QImage::Format_RGB32;
        break;
      default:
        return result;
    }
    result.form = Form::wrapped;
    return result;
  }
  if (header.biCompression != BI_BITFIELDS || (depth != 16 && depth != 32)) return result;
  std::memcpy(result.masks, info->bmiColors, sizeof(result.masks));
  const DWORD* m = result.masks;
  result.form = Form::wrapped;
  if (depth == 16 && m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F) {
    result.format = QImage::Format_RGB555;
  } else if (depth == 16 && m[0] == 0xF800 && m[1] == 0x07E0 && m[2] == 0x001F) {
    result.format = QImage::Format_RGB16;
  } else if (depth == 32 && m[0] == 0x00FF0000 && m[1] == 0x0000FF00 && m[2] == 0x000000FF) {
    result.format = QImage::Format_RGB32;
  } else {
    result.form = Form::converted;
    result.format = QImage::Format_RGB32;
  }
  return result;
}

struct DibRows {
  const uchar* bits;
  const BITMAPINFO* info;
  int width;
  int height;  // rows, always positive
  int stride;
};

// Rows [first, first + count) as they lie, shared with the bitmap.
QImage WrapRows(const DibRows& dib, const DibForm& form, int first, int count) {
  const uchar* start = dib.bits + static_cast<size_t>(first) * static_cast<size_t>(dib.stride);
  QImage image(start, dib.width, count, dib.stride, form.format);
  if (form.format == QImage::Format_Indexed8) image.setColorTable(ColourTable(dib.info, 256));
  if (form.format == QImage::Format_Mono) image.setColorTable(ColourTable(dib.info, 2));
  return image;
}

// The 4-bit pixels of `area` (columns and rows as they lie) as an 8-bit image of that size.
QImage ExpandNibbles(const DibRows& dib, const QRect& area) {
  QImage image(area.width(), area.height(), QImage::Format_Indexed8);
  if (image.isNull()) return image;
  image.setColorTable(ColourTable(dib.info, 16));
  for (int y = 0; y < area.height(); ++y) {
    const uchar* row = dib.bits + static_cast<size_t>(area.y() + y) * static_cast<size_t>(dib.stride);
    uchar* out = image.scanLine(y);
    int x = area.x();
    for (int i = 0; i < area.width(); ++i, ++x) out[i] = (row[x >> 1] >> ((~x & 1) << 2)) & 0x0F;
  }
  return image;
}

// One bit-field channel scaled to 0..255 through a table, built once per conversion.
class ChannelTable {
 public:
  explicit ChannelTable(DWORD mask) {
    if (!mask) {
      m_table.assign(1, 0);
      return;
    }
    m_shift = std::countr_zero(mask);
    int width = std::bit_width(mask >> m_shift);
    // Wide fields keep their top 12 bits: the table stays small and 8 bits come out anyway.
    if (width > 12) {
      m_shift += width - 12;
      width = 12;
    }
    m_limit = (DWORD{1} << width) - 1;
    m_table.resize(m_limit + 1);
    for (DWORD v = 0; v <= m_limit; ++v) m_table[v] = static_cast<uchar>(v * 255 / m_limit);
  }
  uchar operator()(DWORD pixel) const { return m_table[(pixel >> m_shift) & m_limit]; }

 private:
  int m_shift = 0;
  DWORD m_limit = 0;
  std::vector<uchar> m_table;
};

QImage ConvertBitFields(const DibRows& dib, const DibForm& form) {
  const ChannelTable red(form.masks[0]), green(form.masks[1]), blue(form.masks[2]);
  const bool wide = dib.info->bmiHeader.biBitCount == 32;
  QImage image(dib.width, dib.height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  for (int y = 0; y < dib.height; ++y) {
    const uchar* row = dib.bits + static_cast<size_t>(y) * static_cast<size_t>(dib.stride);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < dib.width; ++x) {
      DWORD pixel = 0;
      if (wide) {
        std::memcpy(&pixel, row + 4 * x, 4);
      } else {
        pixel = static_cast<DWORD>(row[2 * x] | (row[2 * x + 1] << 8));
      }
      out[x] = qRgb(red(pixel), green(pixel), blue(pixel));
    }
  }
  return image;
}

// Rows [first, first + count) of `source`, counted from its top, as an upright 32-bit copy: Qt
// smooths 32-bit pictures by averaging areas (others it would only interpolate), and the filter
// is not symmetric, so a picture smoothed upside down and then turned would differ.
QImage UprightRows(const QImage& rows, const QRect& source, bool bottomUp, int first, int count) {
  QImage upright(source.width(), count, QImage::Format_RGB32);
  if (upright.isNull()) return upright;
  QPainter copier(&upright);
  copier.setCompositionMode(QPainter::CompositionMode_Source);
  const int lying = bottomUp ? source.y() + source.height() - first - count : source.y() + first;
  if (bottomUp) copier.setTransform(QTransform(1, 0, 0, -1, 0, count));
  copier.drawImage(QPoint(0, 0), rows, QRect(source.x(), lying, source.width(), count));
  return upright;
}

// `source` of the bitmap's rows smoothed down to `size`, upright.
QImage Reduce(const QImage& rows, const QRect& source, bool bottomUp, QSize size) {
  const int n = source.width() / size.width();
  const bool wholeSteps = n > 1 && source.width() == n * size.width() && source.height() == n * size.height();
  if (!wholeSteps) {
    // Far down (Ctrl+9 on a photograph): first the largest whole step in bands, then the rest
    // from that small copy, so the picture is never copied whole. What the whole step leaves
    // over at the right and bottom (fewer than `step` rows or columns, less than a pixel of the
    // result) is left out.
    const int step = std::min(source.width() / size.width(), source.height() / size.height());
    if (step >= 2) {
      const QRect even(source.x(), bottomUp ? source.y() + source.height() % step : source.y(),
                       source.width() - source.width() % step, source.height() - source.height() % step);
      const QImage stepped = Reduce(rows, even, bottomUp, even.size() / step);
      return stepped.isNull() ? stepped : stepped.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QImage upright = UprightRows(rows, source, bottomUp, 0, source.height());
    return upright.isNull() ? upright : upright.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // At 1/n each reduced pixel is the mean of its own n x n block, so bands of whole blocks come
  // out as the whole picture would, and only a band at a time is copied.
  QImage reduced(size, QImage::Format_RGB32);
  if (reduced.isNull()) return reduced;
  const int bandRows = std::max(1, 256 / n) * n;
  for (int first = 0; first < source.height(); first += bandRows) {
    const int count = std::min(bandRows, source.height() - first);
    const QImage upright = UprightRows(rows, source, bottomUp, first, count);
    if (upright.isNull()) return QImage();
    const QImage band = upright.scaled(size.width(), count / n, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
    if (band.isNull()) return QImage();
    for (int y = 0; y < band.height(); ++y) {
      std::memcpy(reduced.scanLine(first / n + y), band.constScanLine(y), static_cast<size_t>(size.width()) * 4);
    }
  }
  return reduced;
}

bool DescribeRows(const void* bits, const BITMAPINFO* info, DibRows& dib) {
  if (!bits || !info) return false;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN || header.biBitCount == 0) {
    return false;
  }
  const std::uint64_t stride = DibRowStride(static_cast<std::uint64_t>(header.biWidth), header.biBitCount);
  if (stride > static_cast<std::uint64_t>(INT32_MAX)) return false;
  dib = DibRows{static_cast<const uchar*>(bits), info, static_cast<int>(header.biWidth), std::abs(header.biHeight),
                static_cast<int>(stride)};
  return true;
}

}  // namespace

QImage CQtDC::WrapDib(const void* bits, const BITMAPINFO* info, bool* wrapped) {
  *wrapped = false;
  DibRows dib{};
  if (!DescribeRows(bits, info, dib)) return QImage();
  const DibForm form = FormOf(info);
  switch (form.form) {
    case Form::none:
      return QImage();
    case Form::wrapped: {
      QImage image = WrapRows(dib, form, 0, dib.height);
      *wrapped = image.constBits() == dib.bits;
      return image;
    }
    case Form::nibbles:
      return ExpandNibbles(dib, QRect(0, 0, dib.width, dib.height));
    case Form::converted:
      return ConvertBitFields(dib, form);
  }
  return QImage();
}

int CQtDC::DoStretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                           int srcHeight, const void* bits, const BITMAPINFO* info, UINT /*usage*/, DWORD /*rop*/) {
  DibRows dib{};
  if (srcWidth <= 0 || srcHeight <= 0 || !DescribeRows(bits, info, dib)) return 0;
  const DibForm form = FormOf(info);
  if (form.form == Form::none) return 0;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const bool bottomUp = header.biHeight > 0;
  const QRect source = QRect(xSrc, ySrc, srcWidth, srcHeight) & QRect(0, 0, dib.width, dib.height);
  if (source.isEmpty()) return srcHeight;

  // Bitmap (columns, rows as they lie) to the device: row 0 of a bottom-up bitmap is the
  // bottom of the destination.
  const double kx = static_cast<double>(destWidth) / srcWidth;
  const double ky = static_cast<double>(destHeight) / srcHeight;
  const QTransform toLogical = bottomUp ? QTransform(kx, 0, 0, -ky, xDest - xSrc * kx, yDest + destHeight + ySrc * ky)
                                        : QTransform(kx, 0, 0, ky, xDest - xSrc * kx, yDest - ySrc * ky);
  const QTransform toDevice = toLogical * m_painter.worldTransform();
  if (toDevice.type() > QTransform::TxScale) return 0;

  QRect exposed = m_exposed;
  if (exposed.isEmpty()) {
    const QPaintDevice* device = m_painter.device();
    exposed = QRect(0, 0, device->width(), device->height());
  }
  if (m_painter.hasClipping()) {
    exposed &= m_painter.worldTransform().mapRect(m_painter.clipBoundingRect()).toAlignedRect();
  }
  const QRectF placed = toDevice.mapRect(QRectF(source));
  const QRect visible = placed.toAlignedRect() & exposed;
  if (visible.isEmpty()) return srcHeight;

  const double scaleX = std::abs(toDevice.m11());
  const double scaleY = std::abs(toDevice.m22());
  constexpr double kEpsilon = 1e-9;

  if (scaleX < 1 - kEpsilon || scaleY < 1 - kEpsilon) {
    // Reduced: the whole source smoothed down once to its size on the screen, kept while the
    // view stays at this size.
    const QSize size(std::max(1, static_cast<int>(std::floor(source.width() * scaleX + kEpsilon))),
                     std::max(1, static_cast<int>(std::floor(source.height() * scaleY + kEpsilon))));
    const DibDrawCache::Key key{bits, info, header.biWidth, header.biHeight, header.biBitCount};
    ScaledDibCache local;
    ScaledDibCache& scaled = m_pScaled ? *m_pScaled : local;
    if (scaled.image.isNull() || scaled.key != key || scaled.size != size) {
      bool wrapped = false;
      const QImage whole = WrapDib(bits, info, &wrapped);
      if (whole.isNull()) return 0;
      QImage reduced = Reduce(whole, source, bottomUp, size);
      if (reduced.isNull()) return 0;
      if (toDevice.m11() < 0) reduced = reduced.mirrored(true, false);
      scaled.image = reduced;
      scaled.key = key;
      scaled.size = size;
      ++scaled.scalings;
    }
    const QPoint origin(static_cast<int>(std::lround(placed.left())), static_cast<int>(std::lround(placed.top())));
    m_painter.save();
    m_painter.setWorldTransform(QTransform());
    m_painter.drawImage(visible.topLeft(), scaled.image, visible.translated(-origin));
    m_painter.restore();
    return srcHeight;
  }

  // At 1:1 or enlarged: only the bitmap's pixels behind the visible part, a pixel's margin
  // round them for the rounding at the edges.
  bool ok = false;
  const QRect needed = toDevice.inverted(&ok).mapRect(QRectF(visible)).toAlignedRect().adjusted(-1, -1, 1, 1) & source;
  if (!ok || needed.isEmpty()) return srcHeight;
  QImage band;
  QRectF from;
  switch (form.form) {
    case Form::wrapped:
      band = WrapRows(dib, form, needed.y(), needed.height());
      from = QRectF(needed.x(), 0, needed.width(), needed.height());
      break;
    case Form::nibbles:
      band = ExpandNibbles(dib, needed);
      from = QRectF(0, 0, needed.width(), needed.height());
      break;
    case Form::converted: {
      const DibDrawCache::Key key{bits, info, header.biWidth, header.biHeight, header.biBitCount};
      QImage whole;
      if (m_pCache) {
        const auto it = m_pCache->images.find(key);
        if (it != m_pCache->images.end()) whole = it->second;
      }
      if (whole.isNull()) {
        whole = ConvertBitFields(dib, form);
        if (whole.isNull()) return 0;
        if (m_pCache) {
          m_pCache->images[key] = whole;
          ++m_pCache->conversions;
        }
      }
      band = whole;
      from = QRectF(needed);
      break;
    }
    case Form::none:
      return 0;
  }
  if (band.isNull()) return 0;
  m_painter.save();
  m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  m_painter.setWorldTransform(toDevice);
  m_painter.drawImage(QRectF(needed), band, from);
  m_painter.restore();
  return srcHeight;
}

// No colours are mapped; the result is the number of entries in the palette, or 0 for a null one.
UINT CQtDC::DoRealizePalette(HPALETTE palette) {
  m_nRealized = palette ? static_cast<UINT>(palette->entries.size()) : 0;
  return m_nRealized;
}
