/*
 * Keeps one picture in memory as a single DIB block (header, colour table, rows) and loads, saves,
 * draws and converts it. A BMP file is read whole, checked by ReadDibBlock and handed to Adopt,
 * which takes ownership and derives the header, colour and row pointers from the block. Saving and
 * drawing use those pointers directly, so they stay valid only until the next Adopt. For readers
 * that want 24-bit rows, ConvertibleTo24 checks the block and ConvertRows24 then expands it
 * without checks of its own.
 */
#include "image/DibImage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "image/BmpConvert.h"
#include "platform/File.h"
#include "platform/ModulePath.h"
#include "platform/PathParts.h"

namespace {

constexpr WORD kBmpSignature = 0x4D42;  // "BM"
constexpr DWORD kFileHeaderSize = 14;
constexpr DWORD kInfoHeaderSize = 40;

// 0..max to 0..255, rounding to nearest.
BYTE Scale(unsigned value, unsigned max) { return static_cast<BYTE>((value * 255 + max / 2) / max); }

}  // namespace

CDibImage::CDibImage() {
  // The temporary file lives beside the executable. The separator search steps over multibyte
  // characters so that a trail byte is never taken for one.
  m_strTempPath = CString(FolderPartOfMbs(GetModuleFilePath()) + "tmp.bmp");
}

// Adopt releases the block from its smart pointer, so it is freed by hand here and must be memory
// that std::free can take.
CDibImage::~CDibImage() { std::free(m_pDib); }

LargeBlockPtr<BYTE> CDibImage::AllocateBlock(DWORD size) { return MakeLargeBlock<BYTE>(size); }

DWORD CDibImage::Stride24(LONG width) { return static_cast<DWORD>(DibRowStride(static_cast<DWORD>(width), 24)); }

// The sum is done in 64 bits so that two large sides cannot wrap to a small size and pass. A 100 x
// 100 picture needs 40 + 300 * 100 = 30040 bytes; a zero side passes and needs the header alone.
bool CDibImage::FitsDib24(LONG width, LONG height) {
  if (width < 0 || height < 0) return false;
  const std::uint64_t stride = DibRowStride(static_cast<std::uint64_t>(width), 24);
  return kInfoHeaderSize + stride * static_cast<std::uint64_t>(height) <= kMaxDibSize;
}

// On failure returns null with *size at 0. The positive height in the header marks the rows as
// bottom-up, and the caller has to fill their pixels.
LargeBlockPtr<BYTE> CDibImage::NewDib24(LONG width, LONG height, DWORD* size) {
  if (size) *size = 0;
  if (!FitsDib24(width, height)) return nullptr;
  const std::uint64_t stride = DibRowStride(static_cast<std::uint64_t>(width), 24);
  const std::uint64_t total = kInfoHeaderSize + stride * static_cast<std::uint64_t>(height);
  // Decoders fill it on the codec's threads.
  auto block = MakeThreadFilledBlock<BYTE>(static_cast<DWORD>(total));
  if (!block) return nullptr;
  BITMAPINFOHEADER header{};
  header.biSize = kInfoHeaderSize;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  std::memcpy(block.get(), &header, sizeof header);
  // Decoders fill the pixels only; the row padding is zeroed so a later SaveBmp writes no stale memory.
  const std::uint64_t pixels = 3 * static_cast<std::uint64_t>(width);
  // Rows are padded to a multiple of 4 bytes: at width 5 the 15 pixel bytes leave 1 byte to clear
  // in each row, at width 4 there is none.
  if (stride > pixels) {
    for (std::uint64_t row = 0; row < static_cast<std::uint64_t>(height); ++row) {
      std::memset(block.get() + kInfoHeaderSize + row * stride + pixels, 0, static_cast<size_t>(stride - pixels));
    }
  }
  if (size) *size = static_cast<DWORD>(total);
  return block;
}

// Expects a non-null block already in the held form, since nothing is checked here. Both cut flags
// are cleared, so a caller that needs one set must do so after this call.
void CDibImage::Adopt(LargeBlockPtr<BYTE> block, DWORD size) {
  std::free(m_pDib);
  m_pDib = block.release();
  m_bInputCut = false;
  m_bCutAtMarker = false;
  m_dwDibSize = size;
  m_pInfo = reinterpret_cast<BITMAPINFOHEADER*>(m_pDib);
  // Set even when there is no colour table; it then points at the rows, so m_nColors has to be
  // checked before it is read.
  m_pColors = reinterpret_cast<RGBQUAD*>(m_pDib + kInfoHeaderSize);
  m_nWidth = m_pInfo->biWidth;
  m_nHeight = m_pInfo->biHeight;
  m_nColors = HeldColorCount(*m_pInfo);
  // With 256 colours the rows start at 40 + 1024 = 1064, with no table at 40.
  m_pBits = m_pDib + kInfoHeaderSize + 4 * m_nColors;
  // The old palette goes whatever the new image is.
  m_palette.DeleteObject();
  if (m_nColors > 0) BuildPalette();
}

void CDibImage::BuildPalette() {
  // LOGPALETTE already contains one entry, hence the minus one.
  const std::size_t bytes = sizeof(LOGPALETTE) + (static_cast<std::size_t>(m_nColors) - 1) * sizeof(PALETTEENTRY);
  std::unique_ptr<BYTE[]> memory(new (std::nothrow) BYTE[bytes]);
  if (!memory) return;  // the image still shows, without a palette of its own
  auto* logPalette = reinterpret_cast<LOGPALETTE*>(memory.get());
  logPalette->palVersion = 0x300;
  logPalette->palNumEntries = static_cast<WORD>(m_nColors);
  PALETTEENTRY* entries = logPalette->palPalEntry;
  for (int i = 0; i < m_nColors; ++i) {
    // Copied field by field because RGBQUAD stores blue first and PALETTEENTRY red first.
    entries[i].peRed = m_pColors[i].rgbRed;
    entries[i].peGreen = m_pColors[i].rgbGreen;
    entries[i].peBlue = m_pColors[i].rgbBlue;
    entries[i].peFlags = 0;
  }
  m_palette.CreatePalette(logPalette);
}

// Adopt comes last, after every check, so a failed load leaves the current image as it was.
BOOL CDibImage::LoadBmp(const char* path) {
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::typeBinary)) return FALSE;
  LargeBlockPtr<BYTE> block;
  DWORD size = 0;
  BITMAPFILEHEADER fileHeader{};
  try {
    const std::uint64_t length = file.GetLength();
    // Has to come before the subtraction below, which would wrap for a shorter file.
    if (length < kFileHeaderSize) return FALSE;
    if (length - kFileHeaderSize > kMaxDibSize) {
      RecordFileFailure(path, EOVERFLOW);  // past what a BMP file can describe
      return FALSE;
    }
    size = static_cast<DWORD>(length - kFileHeaderSize);
    block = AllocateBlock(size);
    if (!block) {
      RecordFileFailure(path, ENOMEM);
      return FALSE;
    }
    // This read also moves the file position to offset 14, where the DIB part read next begins.
    if (file.Read(&fileHeader, kFileHeaderSize) != kFileHeaderSize || fileHeader.bfType != kBmpSignature) return FALSE;
    if (file.Read(block.get(), size) != size) return FALSE;
  } catch (CFileException* e) {
    e->Delete();
    return FALSE;
  }
  file.Close();

  BmpReadResult read = ReadDibBlock(block.get(), size, fileHeader.bfOffBits);
  switch (read.form) {
    case BmpForm::Refused:
      return FALSE;
    case BmpForm::Held:
      // The block read from the file becomes the image without a copy; in the converted case it is
      // freed on return and the new block is kept.
      Adopt(std::move(block), size);
      return TRUE;
    case BmpForm::Converted:
      Adopt(std::move(read.block), read.size);
      return TRUE;
  }
  return FALSE;
}

BOOL CDibImage::SaveBmp(const char* path) {
  if (!m_pDib) return FALSE;
  CFile file;
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return FALSE;
  const BITMAPFILEHEADER header = BmpFileHeader();
  try {
    file.Write(&header, kFileHeaderSize);
    // Writes the whole block, including any bytes that a loaded file carried behind its rows.
    file.Write(m_pDib, m_dwDibSize);
    file.Close();  // commits: until here an existing file is untouched
  } catch (CFileException* e) {
    e->Delete();
    return FALSE;  // the unfinished copy is removed with the CFile
  }
  return TRUE;
}

BITMAPFILEHEADER CDibImage::BmpFileHeader() const {
  BITMAPFILEHEADER header{};
  header.bfType = kBmpSignature;
  header.bfSize = m_dwDibSize + kFileHeaderSize;
  // Gives 14 + 40 + 1024 = 1078 for 256 colours and 54 without a table.
  header.bfOffBits = kFileHeaderSize + kInfoHeaderSize + 4 * static_cast<DWORD>(m_nColors);
  return header;
}

// A width or height of -1 stands for the picture's own; the whole picture is stretched into the
// target rectangle.
BOOL CDibImage::Draw(CDC* pDC, int x, int y, int width, int height) {
  if (!m_pDib) return FALSE;
  if (width == -1) width = m_pInfo->biWidth;
  if (height == -1) height = m_pInfo->biHeight;
  StretchDIBits(pDC ? pDC->GetSafeHdc() : nullptr, x, y, width, height, 0, 0, m_pInfo->biWidth, m_pInfo->biHeight,
                m_pBits, reinterpret_cast<const BITMAPINFO*>(m_pInfo), DIB_RGB_COLORS, SRCCOPY);
  return TRUE;
}

BOOL CDibImage::PreparePalette(CDC* pDC) {
  if (!m_pDib) return FALSE;
  // An image without a palette needs no preparation, so this counts as success.
  if (!m_palette.GetSafeHandle() || !pDC) return TRUE;
  // Realise into the system palette, then leave the context with the palette it had.
  CPalette* previous = pDC->SelectPalette(&m_palette, FALSE);
  RealizePalette(pDC->GetSafeHdc());
  pDC->SelectPalette(previous, FALSE);
  return TRUE;
}

// Must hold before ConvertRows24 is called: it ensures a known bit depth and that the last row
// ends inside the block.
bool CDibImage::ConvertibleTo24() const {
  if (!m_pDib) return false;
  const BITMAPINFOHEADER& header = *m_pInfo;
  if (header.biCompression != BI_RGB || header.biWidth < 0 || header.biHeight < 0) return false;
  const unsigned bits = header.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  const auto rowsStart = static_cast<std::uint64_t>(m_pBits - m_pDib);
  const std::uint64_t inStride = DibRowStride(static_cast<std::uint64_t>(header.biWidth), bits);
  return rowsStart + inStride * static_cast<std::uint64_t>(header.biHeight) <= m_dwDibSize;
}

// Rows count in memory order, so row 0 is the bottom of the picture. The caller keeps firstRow +
// count within the height and provides count 24-bit strides at out.
void CDibImage::ConvertRows24(LONG firstRow, LONG count, BYTE* out) const {
  const BITMAPINFOHEADER& header = *m_pInfo;
  const unsigned bits = header.biBitCount;
  const auto width = static_cast<std::uint64_t>(header.biWidth);
  const std::uint64_t inStride = DibRowStride(width, bits);
  const std::uint64_t outStride = DibRowStride(width, 24);
  for (LONG row = 0; row < count; ++row, out += outStride) {
    const BYTE* in = m_pBits + static_cast<std::uint64_t>(firstRow + row) * inStride;
    if (bits == 24) {
      std::memcpy(out, in, static_cast<size_t>(outStride));
      continue;
    }
    // Clears the padding and also supplies the black for indices that are skipped below.
    std::memset(out, 0, static_cast<size_t>(outStride));
    BYTE* pixel = out;
    for (std::uint64_t x = 0; x < width; ++x, pixel += 3) {
      if (bits <= 8) {
        const unsigned perByte = 8 / bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 reads byte 1 with shift 8
        // - 4 * 2 = 0, the low half; at 1 bit, x = 10 reads byte 1 with shift 5.
        const unsigned shift = 8 - bits * (1 + static_cast<unsigned>(x % perByte));
        const unsigned index = (in[x / perByte] >> shift) & ((1u << bits) - 1);
        // An index past the table shows black.
        if (index < static_cast<unsigned>(m_nColors)) {
          pixel[0] = m_pColors[index].rgbBlue;
          pixel[1] = m_pColors[index].rgbGreen;
          pixel[2] = m_pColors[index].rgbRed;
        }
      } else if (bits == 16) {  // x-5-5-5
        // Low byte first, blue in the lowest five bits; the top bit is ignored. A field of 16
        // becomes (16 * 255 + 15) / 31 = 132.
        const unsigned v = in[2 * x] | (in[2 * x + 1] << 8);
        pixel[0] = Scale(v & 31, 31);
        pixel[1] = Scale((v >> 5) & 31, 31);
        pixel[2] = Scale((v >> 10) & 31, 31);
      } else {  // 32: blue, green, red, unused
        std::memcpy(pixel, in + 4 * x, 3);
      }
    }
  }
}

// For a 24-bit image the result points into the image itself and scratch is left alone; otherwise
// it points into scratch and lives as long as that does. Null means the block cannot be converted
// or memory ran out.
const BYTE* CDibImage::Rows24(std::unique_ptr<BYTE[]>& scratch) const {
  if (!ConvertibleTo24()) return nullptr;
  const BITMAPINFOHEADER& header = *m_pInfo;
  if (header.biBitCount == 24) return m_pBits;
  const std::uint64_t outSize =
      DibRowStride(static_cast<std::uint64_t>(header.biWidth), 24) * static_cast<std::uint64_t>(header.biHeight);
  scratch.reset(new (std::nothrow) BYTE[outSize]);
  if (!scratch) return nullptr;
  ConvertRows24(0, header.biHeight, scratch.get());
  return scratch.get();
}
