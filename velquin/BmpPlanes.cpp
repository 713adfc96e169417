#include "BmpPlanes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "BmpFile.h"
#include "Failure.h"
#include "J2kCodec.h"
#include "Parts.h"
#include "platform/OwnedFd.h"

namespace velquin {

namespace {

// Enough for the headers and colour table of every file an image holder writes; a file whose
// table reaches further is read whole.
constexpr std::size_t kHeadBytes = 64 * 1024;
// A band of rows small enough to stay in the cache while it is spread into the planes.
constexpr std::uint64_t kBandBytes = 1 << 20;
// The least of the file a filling thread takes: below it a thread costs more than it saves.
constexpr std::uint64_t kMinPartBytes = std::uint64_t{4} << 20;

// Exactly size bytes from offset; a file that ends sooner fails.
bool ReadAt(int fd, std::uint8_t* into, std::uint64_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, into, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= static_cast<std::uint64_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// One stored row into the planes at sample index `at`. The common 24-bit row goes straight
// across; every other form through the reader's pixel-by-pixel row.
void SpreadRow(const BmpLayout& layout, const std::uint8_t* stored, std::vector<std::uint8_t>& samples,
               OPJ_INT32* const* planes, std::size_t at) {
  const std::uint32_t w = layout.width;
  if (layout.bits == 24) {
    OPJ_INT32* r = planes[0] + at;
    OPJ_INT32* g = planes[1] + at;
    OPJ_INT32* b = planes[2] + at;
    for (std::uint32_t x = 0; x < w; ++x) {
      b[x] = stored[3 * x];
      g[x] = stored[3 * x + 1];
      r[x] = stored[3 * x + 2];
    }
    return;
  }
  ReadBmpRow(layout, stored, samples.data());
  const std::uint32_t n = layout.channels;
  for (std::uint32_t c = 0; c < n; ++c) {
    OPJ_INT32* plane = planes[c] + at;
    for (std::uint32_t x = 0; x < w; ++x) plane[x] = samples[std::size_t{x} * n + c];
  }
}

// A read that failed or ended early: the system's reason, or a file shorter than its headers say.
std::vector<ImagePtr> UnreadBmp() {
  if (errno != 0) {
    Fail(VELQUIN_CANNOT_READ, errno);
  } else {
    Fail(VELQUIN_NOT_BMP);
  }
  return {};
}

}  // namespace

ImagePtr ReadBmpPlanes(const std::string& path) { return ReadBmpPlanes(path, 0); }

ImagePtr ReadBmpPlanes(const std::string& path, int threads) {
  std::vector<ImagePtr> stripes = ReadBmpStripes(path, 1, threads);  // lossless: never tiled
  return stripes.empty() ? nullptr : std::move(stripes.front());
}

std::vector<ImagePtr> ReadBmpStripes(const std::string& path, int ratio, int threads) {
  errno = 0;
  const COwnedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || st.st_size < 0) {
    Fail(VELQUIN_CANNOT_READ, errno);
    return {};
  }
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  if (fileSize > kMaxBmpFileBytes) {
    Fail(VELQUIN_SIZE_LIMIT);
    return {};
  }

  // The head; the whole file where the head leaves the headers unfinished.
  std::vector<std::uint8_t> head(fileSize < kHeadBytes ? fileSize : kHeadBytes);
  if (!ReadAt(file.Get(), head.data(), head.size(), 0)) return UnreadBmp();
  BmpLayout layout;
  BmpHeader parsed = ParseBmpLayout(head.data(), head.size(), fileSize, layout);
  if (parsed == BmpHeader::needsMore) {
    head.resize(fileSize);
    if (!ReadAt(file.Get(), head.data(), head.size(), 0)) return UnreadBmp();
    parsed = ParseBmpLayout(head.data(), head.size(), fileSize, layout);
  }
  if (parsed != BmpHeader::accepted) {
    Fail(VELQUIN_NOT_BMP);
    return {};
  }
  const bool whole = head.size() == fileSize;

  if (!DimensionsAllowed(layout.width, layout.height)) {
    Fail(VELQUIN_PIXEL_LIMIT);
    return {};
  }
  std::vector<std::uint32_t> starts = EncoderTileRows(layout.width, layout.height, ratio);
  std::vector<ImagePtr> stripes;
  std::vector<std::array<OPJ_INT32*, 3>> planes;
  for (std::size_t s = 0; s < starts.size(); ++s) {
    const std::uint32_t end = s + 1 < starts.size() ? starts[s + 1] : layout.height;
    stripes.push_back(NewEncoderImage(layout.width, starts[s], end, layout.channels));
    if (!stripes.back()) return {};
    planes.push_back({});
    for (std::uint32_t c = 0; c < layout.channels; ++c) planes.back()[c] = stripes.back()->comps[c].data;
  }
  starts.push_back(layout.height);

  // The stored rows in file order, whichever way up they are, in parts of rows that threads read
  // and spread at once: every row lands in its own place, so the planes do not depend on the
  // parts, and each thread is the first to touch its rows of the fresh planes.
  const std::uint32_t h = layout.height;
  const std::uint64_t bandRows = layout.stride >= kBandBytes ? 1 : kBandBytes / layout.stride;
  std::uint64_t parts = threads > 0
                            ? static_cast<std::uint64_t>(threads)
                            : std::min<std::uint64_t>(static_cast<std::uint64_t>(WorkerCount()),
                                                      std::max<std::uint64_t>(1, layout.stride * h / kMinPartBytes));
  parts = std::min<std::uint64_t>(parts, h);
  std::vector<int> readErrors(parts, 0);  // a failed part's errno (0: the file ended early)
  const bool read = RunParts(parts, [&](std::uint64_t part) {
    const auto first = static_cast<std::uint32_t>(h * part / parts);
    const auto last = static_cast<std::uint32_t>(h * (part + 1) / parts);
    std::vector<std::uint8_t> samples(std::size_t{layout.width} * layout.channels);
    std::vector<std::uint8_t> band(whole ? 0 : bandRows * layout.stride);
    for (std::uint32_t k = first; k < last;) {
      const std::uint32_t rows = static_cast<std::uint32_t>(last - k < bandRows ? last - k : bandRows);
      const std::uint64_t offset = layout.pixelPos + layout.stride * k;
      const std::uint8_t* stored = head.data() + (whole ? offset : 0);
      if (!whole) {
        errno = 0;
        if (!ReadAt(file.Get(), band.data(), rows * layout.stride, offset)) {
          readErrors[part] = errno;
          return false;
        }
        stored = band.data();
      }
      for (std::uint32_t i = 0; i < rows; ++i, ++k) {
        const std::uint32_t y = layout.topDown ? k : h - 1 - k;
        std::size_t s = 0;
        while (y >= starts[s + 1]) ++s;
        SpreadRow(layout, stored + layout.stride * i, samples, planes[s].data(),
                  std::size_t{y - starts[s]} * layout.width);
      }
    }
    return true;
  });
  if (!read) {
    errno = 0;
    for (const int e : readErrors) {
      if (e != 0) {
        errno = e;
        break;
      }
    }
    return UnreadBmp();  // the failure recorded on this thread, the call's
  }
  return stripes;
}

}  // namespace velquin
