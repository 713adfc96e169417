#include "image/BmpConvert.h"

#include <bit>
#include <cstring>
#include <new>

#include "platform/ByteOrder.h"

static_assert(std::endian::native == std::endian::little, "BMP fields are read in host order");

namespace {

constexpr DWORD kHeldHeaderSize = 40;
constexpr std::uint64_t kMaxBlockSize = 0xFFFFFFFFu - 14;
constexpr DWORD kCoreHeaderSize = 12;      // OS/2 1.x BITMAPCOREHEADER
constexpr DWORD kOs2ShortHeaderSize = 16;  // OS/2 2.x header cut after the bit count
constexpr DWORD kOs2HeaderSize = 64;       // OS/2 2.x BITMAPINFOHEADER2
constexpr DWORD kBiAlphaBitfields = 6;
constexpr DWORD kOs2Huffman1D = 3;  // the OS/2 2.x meaning of compression 3
constexpr DWORD kOs2Rle24 = 4;

// Everything the header variants say that matters for the held form.
struct DibLayout {
  DWORD headerSize = 0;
  LONG width = 0;
  std::int64_t height = 0;  // rows, always positive
  bool topDown = false;
  WORD bits = 0;
  DWORD compression = BI_RGB;
  DWORD clrImportant = 0;
  LONG xPelsPerMeter = 0;
  LONG yPelsPerMeter = 0;
  bool bitfields = false;
  DWORD masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  DWORD tableOffset = 0;          // where the colour table begins
  DWORD entrySize = 4;            // RGBQUAD, or 3 for the OS/2 1.x RGBTRIPLE
  DWORD colors = 0;               // colour-table entries kept (0 above 8 bits)
  std::uint64_t rowsOffset = 0;   // where the pixel rows (or RLE data) begin
};

bool IsContiguous(DWORD mask) {
  if (mask == 0) return true;
  const DWORD shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0;
}

// One bit-field channel, scaled to 0..255 with rounding to nearest.
class Channel {
 public:
  explicit Channel(DWORD mask)
      : m_mask(mask),
        m_shift(mask ? std::countr_zero(mask) : 0),
        m_max(mask ? (std::uint64_t{1} << std::popcount(mask)) - 1 : 1) {}
  BYTE operator()(DWORD pixel) const {
    const std::uint64_t value = (pixel & m_mask) >> m_shift;
    return static_cast<BYTE>((value * 255 + m_max / 2) / m_max);
  }

 private:
  DWORD m_mask;
  int m_shift;
  std::uint64_t m_max;
};

// Fills layout from the header; false refuses the block.
bool ParseHeader(const BYTE* dib, DWORD size, DWORD offBits, DibLayout& layout) {
  if (size < 4) return false;
  const DWORD headerSize = ReadLe32(dib);
  layout.headerSize = headerSize;
  std::uint64_t maskBytes = 0;  // masks stored behind a 40-byte header
  DWORD clrUsed = 0;

  if (headerSize == kCoreHeaderSize) {
    if (size < kCoreHeaderSize) return false;
    layout.width = ReadLe16(dib + 4);
    layout.height = ReadLe16(dib + 6);
    layout.bits = ReadLe16(dib + 10);
    layout.entrySize = 3;
  } else if (headerSize == kOs2ShortHeaderSize || headerSize == kOs2HeaderSize || headerSize == kHeldHeaderSize ||
             headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
    if (size < headerSize) return false;
    const auto height = static_cast<LONG>(ReadLe32(dib + 8));
    layout.width = static_cast<LONG>(ReadLe32(dib + 4));
    layout.bits = ReadLe16(dib + 14);
    if (height == INT32_MIN) return false;
    layout.topDown = height < 0;
    layout.height = height < 0 ? -std::int64_t{height} : height;
    if (headerSize >= kHeldHeaderSize) {
      layout.compression = ReadLe32(dib + 16);
      layout.xPelsPerMeter = static_cast<LONG>(ReadLe32(dib + 24));
      layout.yPelsPerMeter = static_cast<LONG>(ReadLe32(dib + 28));
      clrUsed = ReadLe32(dib + 32);
      layout.clrImportant = ReadLe32(dib + 36);
    }
  } else {
    return false;
  }

  if (headerSize == kOs2HeaderSize && (layout.compression == kOs2Huffman1D || layout.compression == kOs2Rle24))
    return false;
  if (layout.width <= 0 || layout.height == 0) return false;

  switch (layout.compression) {
    case BI_RGB:
      if (layout.bits != 1 && layout.bits != 2 && layout.bits != 4 && layout.bits != 8 && layout.bits != 16 &&
          layout.bits != 24 && layout.bits != 32)
        return false;
      break;
    case BI_RLE8:
    case BI_RLE4:
      // Compressed bitmaps are bottom-up by definition.
      if (layout.bits != (layout.compression == BI_RLE8 ? 8 : 4) || layout.topDown) return false;
      break;
    case BI_BITFIELDS:
    case kBiAlphaBitfields: {
      if (layout.bits != 16 && layout.bits != 32) return false;
      const bool alpha = layout.compression == kBiAlphaBitfields;
      const DWORD count = alpha ? 4 : 3;
      const BYTE* at = dib + kHeldHeaderSize;
      if (headerSize == kHeldHeaderSize) {
        maskBytes = 4 * count;
        if (size < kHeldHeaderSize + maskBytes) return false;
      } else if (headerSize < kHeldHeaderSize + 4 * count) {
        return false;
      }
      for (DWORD i = 0; i < count; ++i) layout.masks[i] = ReadLe32(at + 4 * i);
      // Headers of 56 bytes and more carry an alpha mask with BI_BITFIELDS as well.
      if (!alpha && headerSize >= 56) layout.masks[3] = ReadLe32(at + 12);
      DWORD seen = 0;
      for (DWORD mask : layout.masks) {
        if (layout.bits == 16 && (mask >> 16) != 0) return false;
        if (!IsContiguous(mask) || (seen & mask) != 0) return false;
        seen |= mask;
      }
      layout.bitfields = true;
      break;
    }
    default:
      return false;  // BI_JPEG, BI_PNG, CMYK forms and anything unknown
  }

  // Colour-table size: biClrUsed, or the full 2^bits, for 8 bits or fewer; an OS/2 1.x table
  // has no count and ends where the rows begin.
  layout.tableOffset = static_cast<DWORD>(headerSize + maskBytes);
  if (layout.bits <= 8) {
    const DWORD full = DWORD{1} << layout.bits;
    if (clrUsed > full) return false;
    layout.colors = clrUsed ? clrUsed : full;
    if (headerSize == kCoreHeaderSize && offBits >= 14 + kCoreHeaderSize) {
      const DWORD room = (offBits - 14 - kCoreHeaderSize) / 3;
      if (room > 0 && room < layout.colors) layout.colors = room;
    }
  }
  const std::uint64_t tableEnd = layout.tableOffset + std::uint64_t{layout.colors} * layout.entrySize;
  if (tableEnd > size) return false;

  // The rows follow the colour table unless bfOffBits names a later place that still holds them.
  const bool compressed = layout.compression == BI_RLE8 || layout.compression == BI_RLE4;
  const std::uint64_t stride = DibRowStride(static_cast<std::uint64_t>(layout.width), layout.bits);
  if (!compressed && stride > size) return false;
  // stride is at most the block size and the height below 2^31, so the product cannot wrap.
  const std::uint64_t rowBytes = compressed ? 0 : stride * static_cast<std::uint64_t>(layout.height);
  layout.rowsOffset = tableEnd;
  if (offBits >= 14 && offBits - 14 > tableEnd) {
    const std::uint64_t named = offBits - 14;
    if (compressed ? named <= size : named + rowBytes <= size) layout.rowsOffset = named;
  }
  if (!compressed && layout.rowsOffset + rowBytes > size) return false;
  return true;
}

bool IsHeld(const DibLayout& layout) {
  return layout.headerSize == kHeldHeaderSize && layout.compression == BI_RGB && layout.bits != 2 && !layout.topDown &&
         layout.rowsOffset == layout.tableOffset + std::uint64_t{layout.colors} * 4;
}

// Masks that the held form implies for BI_RGB, so such bit fields need no pixel conversion.
bool IsPlainMasks(const DibLayout& layout) {
  if (layout.masks[3] != 0) return false;
  if (layout.bits == 16) return layout.masks[0] == 0x7C00 && layout.masks[1] == 0x03E0 && layout.masks[2] == 0x001F;
  return layout.masks[0] == 0x00FF0000 && layout.masks[1] == 0x0000FF00 && layout.masks[2] == 0x000000FF;
}

void PutIndex(BYTE* row, std::int64_t x, unsigned bits, unsigned index) {
  if (bits == 8) {
    row[x] = static_cast<BYTE>(index);
  } else {
    BYTE& b = row[x / 2];
    b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | (index & 0x0F)) : static_cast<BYTE>((b & 0x0F) | (index << 4));
  }
}

// Run-length decoding of BI_RLE8 and BI_RLE4 into zeroed bottom-up rows. Pixels the data skips
// (deltas, early ends of line or bitmap) keep index 0; runs past the row's end are clipped and
// data past the last row is ignored.
void DecodeRle(const BYTE* data, std::uint64_t length, const DibLayout& layout, BYTE* rows, std::uint64_t stride) {
  const unsigned bits = layout.bits;
  const std::int64_t width = layout.width;
  const std::int64_t height = layout.height;
  std::int64_t x = 0, y = 0;
  std::uint64_t p = 0;
  auto put = [&](unsigned index) {
    if (x < width && y < height) PutIndex(rows + static_cast<std::uint64_t>(y) * stride, x, bits, index);
    ++x;
  };
  while (p + 2 <= length && y < height) {
    const unsigned count = data[p];
    const unsigned value = data[p + 1];
    p += 2;
    if (count > 0) {  // encoded run
      for (unsigned i = 0; i < count; ++i) put(bits == 8 ? value : (i & 1) ? (value & 0x0F) : (value >> 4));
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (p + 2 > length) break;
      x += data[p];
      y += data[p + 1];
      p += 2;
    } else {  // absolute run of value pixels, padded to a 16-bit boundary
      const std::uint64_t bytes = bits == 8 ? value : (value + 1) / 2;
      for (unsigned i = 0; i < value; ++i) {
        const std::uint64_t at = p + (bits == 8 ? i : i / 2);
        if (at >= length) break;
        put(bits == 8 ? data[at] : (i & 1) ? (data[at] & 0x0F) : (data[at] >> 4));
      }
      p += (bytes + 1) & ~std::uint64_t{1};
    }
  }
}

BmpReadResult Convert(const BYTE* dib, DWORD size, const DibLayout& layout) {
  BmpReadResult result;
  unsigned targetBits = layout.bits;
  bool extract = false;  // pixels go through the bit-field masks
  if (layout.bits == 2) targetBits = 4;
  if (layout.bitfields && !IsPlainMasks(layout)) {
    extract = true;
    targetBits = layout.masks[3] != 0 ? 32 : 24;
  }

  const auto width = static_cast<std::uint64_t>(layout.width);
  const auto height = static_cast<std::uint64_t>(layout.height);
  const std::uint64_t stride = DibRowStride(width, targetBits);
  const std::uint64_t tableBytes = std::uint64_t{layout.colors} * 4;
  // The whole file must fit the 32-bit bfSize (tested by division, so nothing wraps).
  if (height > (kMaxBlockSize - kHeldHeaderSize - tableBytes) / stride) return result;
  const std::uint64_t total = kHeldHeaderSize + tableBytes + stride * height;
  auto block = MakeLargeBlock<BYTE>(total);
  if (!block) return result;
  std::memset(block.get(), 0, total);

  BYTE* header = block.get();
  const DWORD fullTable = targetBits <= 8 ? DWORD{1} << targetBits : 0;
  WriteLe32(header + 0, kHeldHeaderSize);
  WriteLe32(header + 4, static_cast<DWORD>(layout.width));
  WriteLe32(header + 8, static_cast<DWORD>(layout.height));
  WriteLe16(header + 12, 1);
  WriteLe16(header + 14, static_cast<WORD>(targetBits));
  WriteLe32(header + 16, BI_RGB);
  WriteLe32(header + 20, static_cast<DWORD>(stride * height));
  WriteLe32(header + 24, static_cast<DWORD>(layout.xPelsPerMeter));
  WriteLe32(header + 28, static_cast<DWORD>(layout.yPelsPerMeter));
  WriteLe32(header + 32, layout.colors == fullTable ? 0 : layout.colors);
  WriteLe32(header + 36, layout.clrImportant <= layout.colors ? layout.clrImportant : 0);

  BYTE* table = header + kHeldHeaderSize;
  for (DWORD i = 0; i < layout.colors; ++i) {
    const BYTE* entry = dib + layout.tableOffset + std::uint64_t{i} * layout.entrySize;
    table[4 * i + 0] = entry[0];
    table[4 * i + 1] = entry[1];
    table[4 * i + 2] = entry[2];
  }

  BYTE* rows = table + tableBytes;
  const BYTE* source = dib + layout.rowsOffset;
  if (layout.compression == BI_RLE8 || layout.compression == BI_RLE4) {
    DecodeRle(source, size - layout.rowsOffset, layout, rows, stride);
  } else {
    const std::uint64_t sourceStride = DibRowStride(width, layout.bits);
    for (std::uint64_t y = 0; y < height; ++y) {
      const BYTE* in = source + (layout.topDown ? height - 1 - y : y) * sourceStride;
      BYTE* out = rows + y * stride;
      if (layout.bits == 2) {
        for (std::uint64_t x = 0; x < width; ++x)
          PutIndex(out, static_cast<std::int64_t>(x), 4, (in[x / 4] >> (6 - 2 * (x % 4))) & 3);
      } else if (extract) {
        const unsigned inBytes = layout.bits / 8;
        const unsigned outBytes = targetBits / 8;
        const Channel red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]), alpha(layout.masks[3]);
        for (std::uint64_t x = 0; x < width; ++x) {
          const DWORD pixel = inBytes == 2 ? ReadLe16(in + 2 * x) : ReadLe32(in + 4 * x);
          BYTE* o = out + outBytes * x;
          o[0] = blue(pixel);
          o[1] = green(pixel);
          o[2] = red(pixel);
          if (outBytes == 4) o[3] = alpha(pixel);
        }
      } else {
        std::memcpy(out, in, sourceStride);
      }
    }
  }

  result.form = BmpForm::Converted;
  result.block = std::move(block);
  result.size = static_cast<DWORD>(total);
  return result;
}

}  // namespace

int HeldColorCount(const BITMAPINFOHEADER& header) {
  if (header.biBitCount > 8) return 0;
  return header.biClrUsed ? static_cast<int>(header.biClrUsed) : 1 << header.biBitCount;
}

BmpReadResult ReadDibBlock(const BYTE* dib, DWORD size, DWORD offBits) {
  DibLayout layout;
  if (!dib || !ParseHeader(dib, size, offBits, layout)) return {};
  if (IsHeld(layout)) {
    BmpReadResult held;
    held.form = BmpForm::Held;
    held.size = size;
    return held;
  }
  return Convert(dib, size, layout);
}
