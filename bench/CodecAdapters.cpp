/*
 * Gives the codecs one calling shape for the benchmark: a picture or a stream goes in, bytes go
 * into the caller's buffer, and a byte count or -1 comes back. The templates hold the steps shared
 * by the JPEG and JPP codecs, and the public functions choose the class. COutputArea supplies the
 * output buffers, either one block kept for all runs or a new block for each.
 */
#include "CodecAdapters.h"

#include <algorithm>
#include <cstdlib>

#include "codec/JpegDecoder.h"
#include "codec/JpegEncoder.h"
#include "codec/JppDecoder.h"
#include "codec/JppEncoder.h"
#include "platform/LargeBlock.h"
#include "tools/LibjpegMemory.h"

// After the standard headers: turbojpeg.h needs size_t declared.
#include <turbojpeg.h>

namespace bench {

namespace {

// The two deleters have the same signature, so one unique_ptr type can own either kind of block.
// Each must stay paired with its allocator in Allocate.
void FreeLarge(std::uint8_t* block) { std::free(block); }
void FreeArray(std::uint8_t* block) { delete[] block; }

template <class Encoder>
long long OwnEncode(const tools::Picture24& picture, int quality, std::uint8_t* out, std::size_t capacity) {
  Encoder encoder(static_cast<std::uint16_t>(quality));
  int length = 0;
  if (!encoder.Encode(picture.rows.data(), out, picture.width, picture.height, &length, capacity)) return -1;
  return length;
}

// The header has to be read first, since it gives the picture's size and the offset at which the
// coded data starts. Decode isn't told the capacity, so the room is compared with the stride times
// the height before it runs.
template <class Decoder>
long long OwnDecode(const std::vector<std::uint8_t>& stream, std::uint8_t* rows, std::size_t capacity) {
  Decoder decoder;
  int width = 0, height = 0, headerLength = 0;
  if (!decoder.ReadHeader(stream.data(), static_cast<std::int32_t>(stream.size()), &width, &height, &headerLength)) {
    return -1;
  }
  const std::size_t size = tools::Stride24(width) * static_cast<std::size_t>(height);
  if (capacity < size || !decoder.Decode(stream.data() + headerLength, rows)) return -1;
  return static_cast<long long>(size);
}

// The coded length isn't known beforehand, so the stream starts at EncodeCapacity and is cut down
// once the encoder has reported it.
template <class Encoder>
std::vector<std::uint8_t> OwnStream(const tools::Picture24& picture, int quality) {
  std::vector<std::uint8_t> stream(EncodeCapacity(picture));
  const long long length = OwnEncode<Encoder>(picture, quality, stream.data(), stream.size());
  if (length < 0) return {};
  stream.resize(static_cast<std::size_t>(length));
  return stream;
}

}  // namespace

// Assigning to m_block sets the pointer and its deleter together and frees a block held before
// with the deleter that belonged to it.
void COutputArea::Allocate() {
  if (m_large) {
    void* block = m_whole ? AllocateLargeBlock(m_size) : AllocateSparseBlock(m_size);
    m_block = {static_cast<std::uint8_t*>(block), FreeLarge};
  } else {
    m_block = {new std::uint8_t[m_size], FreeArray};  // not cleared: only the pages written count
  }
}

void COutputArea::Prepare() {
  if (!m_fresh) Allocate();
}

// A warm area returns the block that Prepare made, so Prepare must have run first, or the result
// is null. A fresh area allocates here, which puts the allocation and the first touch of its pages
// inside the timed work.
std::uint8_t* COutputArea::Take() {
  if (m_fresh) Allocate();
  return m_block.get();
}

void COutputArea::Release() {
  if (m_fresh) m_block.reset();
}

long long OwnJpegEncode(const tools::Picture24& picture, int quality, std::uint8_t* out, std::size_t capacity) {
  return OwnEncode<orvo::CJpegEncoder>(picture, quality, out, capacity);
}

long long OwnJppEncode(const tools::Picture24& picture, int quality, std::uint8_t* out, std::size_t capacity) {
  return OwnEncode<orvo::CJppEncoder>(picture, quality, out, capacity);
}

long long OwnJpegDecode(const std::vector<std::uint8_t>& stream, std::uint8_t* rows, std::size_t capacity) {
  return OwnDecode<orvo::CJpegDecoder>(stream, rows, capacity);
}

long long OwnJppDecode(const std::vector<std::uint8_t>& stream, std::uint8_t* rows, std::size_t capacity) {
  return OwnDecode<orvo::CJppDecoder>(stream, rows, capacity);
}

long long LibjpegEncode(const tools::Picture24& picture, int quality, bool fast, std::uint8_t* out,
                        std::size_t capacity) {
  tools::LibjpegEncodeSettings settings;
  settings.quality = quality;
  settings.fastDct = fast;
  return tools::LibjpegEncodeInto(picture, settings, out, capacity);
}

// The stream must hold a picture of shape's size: shape gives the stride and height for placing
// the rows, and its byte count is returned on success. Its pixels aren't used.
long long LibjpegDecode(const std::vector<std::uint8_t>& stream, bool fast, const tools::Picture24& shape,
                        std::uint8_t* rows) {
  tools::LibjpegDecodeSettings settings;
  settings.fastDct = fast;
  settings.plainUpsampling = fast;
  tools::LibjpegReport report;
  // Bottom-up, as our decoders write.
  const auto target = [&](const tools::LibjpegReport&) {
    // Begins at the last row in memory and steps backwards. With 3 rows and a stride of 12, the
    // rows go to offsets 24, 12 and 0.
    return tools::RowTarget{rows + (shape.height - 1) * shape.stride, -static_cast<std::ptrdiff_t>(shape.stride)};
  };
  if (!tools::LibjpegDecode(stream.data(), stream.size(), settings, target, report)) return -1;
  return static_cast<long long>(shape.rows.size());
}

CTurbo::~CTurbo() {
  if (m_compressor) tjDestroy(m_compressor);
  if (m_decompressor) tjDestroy(m_decompressor);
}

long long CTurbo::Encode(const tools::Picture24& picture, int quality, bool fast, std::uint8_t* out,
                         std::size_t capacity) {
  if (!m_compressor) m_compressor = tjInitCompress();
  // TJFLAG_NOREALLOC keeps TurboJPEG writing into the caller's block instead of replacing it, so
  // out stays the owner's pointer. After the call, size holds the coded length.
  unsigned char* buffer = out;
  unsigned long size = static_cast<unsigned long>(capacity);
  const int flags = TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC | (fast ? TJFLAG_FASTDCT : TJFLAG_ACCURATEDCT);
  if (tjCompress2(m_compressor, picture.rows.data(), picture.width, static_cast<int>(picture.stride), picture.height,
                  TJPF_BGR, &buffer, &size, TJSAMP_420, quality, flags) != 0) {
    return -1;
  }
  return static_cast<long long>(size);
}

// As in LibjpegDecode, shape must match the stream's picture, because it sets the output's width,
// stride and height. TJFLAG_BOTTOMUP gives the same row order as the other decoders here.
long long CTurbo::Decode(const std::vector<std::uint8_t>& stream, bool fast, const tools::Picture24& shape,
                         std::uint8_t* rows) {
  if (!m_decompressor) m_decompressor = tjInitDecompress();
  const int flags = TJFLAG_BOTTOMUP | (fast ? TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE : TJFLAG_ACCURATEDCT);
  if (tjDecompress2(m_decompressor, stream.data(), static_cast<unsigned long>(stream.size()), rows, shape.width,
                    static_cast<int>(shape.stride), shape.height, TJPF_BGR, flags) != 0) {
    return -1;
  }
  return static_cast<long long>(shape.rows.size());
}

std::vector<std::uint8_t> OwnJpegStream(const tools::Picture24& picture, int quality) {
  return OwnStream<orvo::CJpegEncoder>(picture, quality);
}

std::vector<std::uint8_t> OwnJppStream(const tools::Picture24& picture, int quality) {
  return OwnStream<orvo::CJppEncoder>(picture, quality);
}

// Takes the larger of the two worst cases, so one buffer size serves either of our encoders for
// this picture.
std::size_t EncodeCapacity(const tools::Picture24& picture) {
  return std::max(orvo::MaxJpegStreamSize(picture.width, picture.height),
                  orvo::MaxJppStreamSize(picture.width, picture.height));
}

}  // namespace bench
