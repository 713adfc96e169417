#include "image/BmpInBands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "codec/CodecOptions.h"
#include "codec/ThreadPool.h"
#include "image/JpegOwn.h"
#include "image/OperationMessages.h"
#include "platform/ByteOrder.h"
#include "platform/DibStride.h"
#include "platform/LargeBlock.h"
#include "platform/OwnedFd.h"
#include "platform/SaveTarget.h"

namespace {

constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint64_t kInfoHeaderSize = 40;
constexpr std::uint64_t kRowsOffset = kFileHeaderSize + kInfoHeaderSize;
// Rows per band: four MCU rows, as the encoders take bands.
constexpr int kBandRows = 64;
// From this many codec threads on, the picture is read whole and coded in strips at once; below,
// one thread codes it band by band. Two threads lost to one (interleaved, 2 CPUs, 7 rounds warm
// and 5 after an idle pause: 12 MP 31.6 / 38.5 ms against 27.2 / 31.9, 48 MP 110 / 112 against
// 95 / 95): holding the whole picture costs more than the second thread gains.
constexpr int kMinWholeThreads = 3;

// The rows of the file as the encoder takes them.
struct BandReader {
  int fd = -1;
  int height = 0;
  std::uint64_t stride = 0;
  mutable bool unreadable = false;
};

// Reads the iovecs whole at offset; false on an error or the file's end.
bool ReadWhole(int fd, iovec* parts, int count, std::uint64_t offset) {
  while (count > 0) {
    const ssize_t n = ::preadv(fd, parts, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    offset += static_cast<std::uint64_t>(n);
    for (auto left = static_cast<std::size_t>(n); left > 0;) {
      if (left >= parts->iov_len) {
        left -= parts->iov_len;
        ++parts;
        --count;
      } else {
        parts->iov_base = static_cast<char*>(parts->iov_base) + left;
        parts->iov_len -= left;
        left = 0;
      }
    }
    while (count > 0 && parts->iov_len == 0) {
      ++parts;
      --count;
    }
  }
  return true;
}

// Memory rows [first, first + count) lie together in the file: one read, each row to its place in
// the band, the last memory row first for the JPEG scan's picture order.
void ReadRows(const BandReader& reader, int firstMemoryRow, int count, bool reversed, std::uint8_t* out) {
  iovec parts[kBandRows];
  for (int i = 0; i < count; ++i) {
    const int slot = reversed ? count - 1 - i : i;
    parts[i].iov_base = out + static_cast<std::size_t>(slot) * reader.stride;
    parts[i].iov_len = reader.stride;
  }
  const std::uint64_t offset = kRowsOffset + static_cast<std::uint64_t>(firstMemoryRow) * reader.stride;
  if (count > kBandRows || !ReadWhole(reader.fd, parts, count, offset)) {
    reader.unreadable = true;
    std::memset(out, 0, static_cast<std::size_t>(count) * reader.stride);
  }
}

void FillPictureOrder(const void* context, int first, int count, std::uint8_t* out) {
  const auto& reader = *static_cast<const BandReader*>(context);
  ReadRows(reader, reader.height - first - count, count, true, out);
}

void FillMemoryOrder(const void* context, int first, int count, std::uint8_t* out) {
  ReadRows(*static_cast<const BandReader*>(context), first, count, false, out);
}

// All rows into `rows` (rowBytes bytes), in parts of whole 2 MB blocks, one per thread, so that no
// two threads fault on one huge page.
void ReadInParts(BandReader& reader, std::uint8_t* rows, std::uint64_t rowBytes, int threads, orvo::CThreadPool& pool) {
  constexpr std::uint64_t kBlock = std::uint64_t{2} << 20;
  constexpr std::size_t kPiece = std::size_t{256} << 10;  // as the file layer reads
  const std::uint64_t blocks = (rowBytes + kBlock - 1) / kBlock;
  const int parts = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(threads), blocks));
  std::atomic<bool> failed{false};
  pool.Run(parts, threads, [&](int part) {
    const std::uint64_t begin = std::min(rowBytes, blocks * static_cast<std::uint64_t>(part) / parts * kBlock);
    const std::uint64_t end = std::min(rowBytes, blocks * static_cast<std::uint64_t>(part + 1) / parts * kBlock);
    for (std::uint64_t at = begin; at < end;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, kPiece));
      const ssize_t n = ::pread(reader.fd, rows + at, want, static_cast<off_t>(kRowsOffset + at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed = true;
        return;
      }
      at += static_cast<std::uint64_t>(n);
    }
  });
  if (failed) reader.unreadable = true;
}

}  // namespace

std::optional<Held24Bmp> ReadHeld24BmpHeader(int fd, std::uint64_t length) {
  unsigned char header[kRowsOffset];
  if (length < kRowsOffset || ::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
    return std::nullopt;
  }
  const auto width = static_cast<std::int32_t>(ReadLe32(header + 18));
  const auto height = static_cast<std::int32_t>(ReadLe32(header + 22));
  const unsigned bits = static_cast<unsigned>(header[28]) | static_cast<unsigned>(header[29]) << 8;
  if (header[0] != 'B' || header[1] != 'M' || ReadLe32(header + 10) != kRowsOffset ||
      ReadLe32(header + 14) != kInfoHeaderSize || width <= 0 || height <= 0 || bits != 24 ||
      ReadLe32(header + 30) != 0 || length - kFileHeaderSize > CDibImage::kMaxDibSize) {
    return std::nullopt;
  }
  const std::uint64_t stride = DibRowStride(static_cast<std::uint64_t>(width), 24);
  if (kRowsOffset + stride * static_cast<std::uint64_t>(height) > length) return std::nullopt;
  return Held24Bmp{width, height, stride};
}

std::optional<ConvertedInBands> ConvertBmpInBands(const OpenRequest& open, const SaveRequest& save) {
  const bool jpp = save.format == ImageFormat::jpp;
  if (open.format != ImageFormat::bmp ||
      (!jpp && !(save.format == ImageFormat::jpg && save.library == JpegLibrary::own))) {
    return std::nullopt;
  }
  // Boxes shown as they are raised could not be taken back for the ordinary way.
  if (open.showAsRaised || save.showAsRaised) return std::nullopt;
  const int threads = save.codec.Threads();
  // A failed write into a device or a FIFO could not be taken back either.
  SaveTarget target;
  if (ResolveSaveTarget(save.path, target) != 0 || target.kind == SaveTarget::Kind::inPlace) return std::nullopt;
  const COwnedFd fd(::open(open.path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto length = static_cast<std::uint64_t>(st.st_size);
  const std::optional<Held24Bmp> held = ReadHeld24BmpHeader(fd.Get(), length);
  if (!held) return std::nullopt;
  const std::int32_t width = held->width, height = held->height;
  const std::uint64_t stride = held->stride;

  RowBands rows;
  rows.width = width;
  rows.height = height;
  rows.dibSize = static_cast<DWORD>(length - kFileHeaderSize);
  BandReader reader;
  reader.fd = fd.Get();
  reader.height = height;
  reader.stride = stride;
  rows.unreadable = &reader.unreadable;
  std::unique_ptr<std::uint8_t[]> band;
  LargeBlockPtr<std::uint8_t> whole;
  if (threads < kMinWholeThreads) {
    band.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(stride) * kBandRows]);
    if (!band) return std::nullopt;
    rows.fill = jpp ? &FillMemoryOrder : &FillPictureOrder;
    rows.context = &reader;
    rows.buffer = band.get();
    rows.bandRows = kBandRows;
  } else {
    // Several threads code the picture in strips at once, from the whole of it: its rows are read
    // in parts on as many threads, each faulting in its own part of the fresh block.
    const std::uint64_t rowBytes = stride * static_cast<std::uint64_t>(height);
    whole = MakeThreadFilledBlock<std::uint8_t>(static_cast<std::size_t>(rowBytes));
    if (!whole) return std::nullopt;
    ReadInParts(reader, whole.get(), rowBytes, threads, save.codec.Pool());
    rows.rows24 = whole.get();
  }

  ConvertedInBands done;
  done.opened.opensWindow = true;  // as a BMP that opened
  MessageCollector collector(save.showAsRaised);
  const int nBytes = SaveOwnFromBands(save.path.c_str(), jpp, save.quality, rows, save.codec);
  if (nBytes <= 0) return std::nullopt;
  if (jpp) done.saved.bytesWritten = nBytes;  // as SaveImage reports them
  done.saved.messages = collector.Take();
  return done;
}
