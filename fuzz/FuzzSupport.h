// What every fuzz target shares: a host that answers every box at once, and a private scratch
// folder (in memory where the system offers one) for readers that take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codec/CodecThreads.h"
#include "platform/DibStride.h"
#include "platform/Host.h"

namespace fuzzing {

// Installs, once per process, a host that swallows message boxes (answering IDOK) and cancels
// every dialog, so no reader waits on a user.
void InstallQuietHost();

// The process's scratch folder, with a trailing slash; created on first use, removed at exit.
const std::string& ScratchDir();

// Writes data to ScratchDir() + name and returns the full path; aborts if the write fails, since
// a target that cannot stage its input would report nothing useful.
std::string StageFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// Removes ScratchDir() + name if it exists.
void Unstage(const std::string& name);

// Aborts unless all of [data, data + size) is memory the program may read: AddressSanitizer's
// shadow answers at once, where a byte-by-byte read would pay for coverage tracing on every byte.
void CheckReadable(const void* data, std::size_t size);

// The picture sizes that frame headers (SOFn) in a JPEG stream claim, looked for at every
// offset: a decoder may resynchronise past damaged segment lengths, so no single walk of the
// segments is sure to find the header it will use.
std::vector<std::pair<std::uint32_t, std::uint32_t>> JpegFrameSizes(const std::uint8_t* data, std::size_t size);

// What a decoder's ReadHeader gave, or left, in its three results.
struct HeaderResult {
  int width;
  int height;
  int headerLength;
};

// The course of the decoder targets: ReadHeader on the bytes, `check(read, header)` to abort on
// an answer the decoder must not give, then, for a picture of at most maxPixels, Decode into a
// bitmap of exactly the size the header gives, as the load adapter allocates it, so that
// AddressSanitizer sees any write past the rows and any read past the data. Aborts when Decode
// refuses a stream whose header it took. Decodes once on one thread and once on several, with
// strips as small as one MCU row, and aborts when the pixels or InputCut() differ.
template <class Decoder, class Check>
void ReadHeaderThenDecode(const std::uint8_t* data, std::size_t size, std::uint64_t maxPixels, HeaderResult header,
                          Check check) {
  InstallQuietHost();
  if (size > INT32_MAX) return;
  auto decoder = std::make_unique<Decoder>();
  const bool read =
      decoder->ReadHeader(data, static_cast<std::int32_t>(size), &header.width, &header.height, &header.headerLength);
  check(read, header);
  if (!read || std::uint64_t(header.width) * std::uint64_t(header.height) > maxPixels) return;

  const std::size_t bytes =
      static_cast<std::size_t>(DibRowStride(header.width, 24)) * static_cast<std::size_t>(header.height);
  const auto decodeOn = [&](int threads, Decoder& with, std::unique_ptr<std::uint8_t[]>& rows) {
    with.SetOptions({with.codecPath, threads});
    orvo::SetCodecMinStripMcus(threads > 1 ? 1 : 0);
    rows.reset(new std::uint8_t[bytes]);
    std::memset(rows.get(), 0x5C, bytes);
    if (!with.Decode(data + header.headerLength, rows.get())) std::abort();
    return with.InputCut();
  };
  std::unique_ptr<std::uint8_t[]> one, many;
  const bool oneCut = decodeOn(1, *decoder, one);
  auto again = std::make_unique<Decoder>();
  HeaderResult second = header;
  if (!again->ReadHeader(data, static_cast<std::int32_t>(size), &second.width, &second.height, &second.headerLength))
    std::abort();
  const bool manyCut = decodeOn(4, *again, many);
  orvo::SetCodecMinStripMcus(0);
  if (oneCut != manyCut || std::memcmp(one.get(), many.get(), bytes) != 0) std::abort();
}

}  // namespace fuzzing
