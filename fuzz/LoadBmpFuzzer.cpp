// CDibImage::LoadBmp on arbitrary bytes. A load that succeeds must leave a block whose every
// described byte lies inside the allocation, and so must the rows the encoders take (Rows24).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzSupport.h"
#include "image/BmpConvert.h"
#include "image/DibImage.h"
#include "platform/headless/RecordingDC.h"

namespace {

// Run-length coded rows can claim a bitmap of gigabytes in a few bytes, and the holder then
// rightly allocates it; such inputs are left to the hostile-size tests, which keep the fuzzer
// fast and inside its memory limit. Uncompressed rows must be in the file, so they need no limit.
constexpr std::uint64_t kMaxExpandedBytes = std::uint64_t{8} << 20;

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool ExpandsTooFar(const std::uint8_t* data, std::size_t size) {
  if (size < 14 + 40 || Le32(data + 14) < 40) return false;
  const std::uint32_t compression = Le32(data + 30);
  if (compression != BI_RLE8 && compression != BI_RLE4) return false;
  const auto width = static_cast<std::int32_t>(Le32(data + 18));
  const auto height = static_cast<std::int32_t>(Le32(data + 22));
  const std::uint64_t w = width < 0 ? -static_cast<std::int64_t>(width) : width;
  const std::uint64_t h = height < 0 ? -static_cast<std::int64_t>(height) : height;
  return w * h * 4 > kMaxExpandedBytes;
}

void CheckHeld(const CDibImage& image) {
  if (!image.HasImage()) std::abort();
  const BITMAPINFOHEADER& info = *image.m_pInfo;
  if (image.m_pInfo != reinterpret_cast<const BITMAPINFOHEADER*>(image.m_pDib)) std::abort();
  if (image.m_dwDibSize < sizeof(BITMAPINFOHEADER)) std::abort();
  if (image.m_nWidth != info.biWidth || image.m_nHeight != info.biHeight) std::abort();
  if (image.m_nColors < 0) std::abort();
  const std::size_t bitsOffset = 40 + 4 * static_cast<std::size_t>(image.m_nColors);
  if (image.m_pBits != image.m_pDib + bitsOffset || bitsOffset > image.m_dwDibSize) std::abort();
  // The held form: BI_RGB rows of a depth the drawing code reads, every one inside the block.
  if (info.biCompression != BI_RGB || info.biWidth <= 0 || info.biHeight == 0) std::abort();
  const unsigned bits = info.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) std::abort();
  const std::uint64_t rows =
      static_cast<std::uint64_t>(info.biHeight < 0 ? -std::int64_t{info.biHeight} : info.biHeight);
  if (bitsOffset + DibRowStride(static_cast<std::uint64_t>(info.biWidth), bits) * rows > image.m_dwDibSize)
    std::abort();
  // The whole block, header and colour table included, must be readable.
  fuzzing::CheckReadable(image.m_pDib, image.m_dwDibSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::InstallQuietHost();
  if (ExpandsTooFar(data, size)) return 0;
  const std::string path = fuzzing::StageFile("in.bmp", data, size);

  CDibImage image;
  if (image.LoadBmp(path.c_str())) {
    CheckHeld(image);
    std::unique_ptr<BYTE[]> scratch;
    // A 1-bit picture grows 24-fold in 24 bits; past the limit the conversion is skipped.
    const bool small = std::uint64_t{image.m_dwDibSize} * 24 <= kMaxExpandedBytes * 4;
    const BYTE* rows = small ? image.Rows24(scratch) : nullptr;
    const std::uint64_t rowsSize = std::uint64_t{CDibImage::Stride24(image.m_nWidth)} *
                                   static_cast<std::uint64_t>(image.m_nHeight > 0 ? image.m_nHeight : 0);
    if (rows && image.m_nWidth > 0 && image.m_nHeight > 0) {
      fuzzing::CheckReadable(rows, rowsSize);
    }
    CRecordingDC dc;
    image.PreparePalette(&dc);
    image.Draw(&dc, 0, 0);
    // A second load into a holder that already holds an image replaces it (or keeps it whole).
    const BOOL again = image.LoadBmp(path.c_str());
    if (!again) std::abort();
    CheckHeld(image);
  }
  return 0;
}
