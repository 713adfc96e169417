// The IJG library (libjpeg-turbo through its libjpeg interface) on streams in memory, as an
// oracle for the tests and as the other side of the benchmarks: errors come back as a result,
// never as an exit, and warnings are counted, not printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/Picture24.h"

namespace tools {

struct LibjpegEncodeSettings {
  int quality = 75;         // with the baseline tables of jpeg_set_quality
  bool fastDct = false;     // the fast integer forward DCT instead of the slow accurate one
  bool yuv444 = false;      // full-size chroma instead of the library's default 4:2:0
  int restartInterval = 0;  // in MCUs
  int restartRows = 0;      // in MCU rows; above 0 it takes the place of restartInterval
  bool optimize = false;    // optimised Huffman tables
};

// Encodes the picture into out; the stream's length, or -1 on a fatal error or when the stream
// needs more than capacity bytes.
long long LibjpegEncodeInto(const Picture24& picture, const LibjpegEncodeSettings& settings, std::uint8_t* out,
                            std::size_t capacity);
// The same into a stream of its own; empty on a fatal error.
std::vector<std::uint8_t> LibjpegEncode(const Picture24& picture, const LibjpegEncodeSettings& settings);

enum class LibjpegOutput {
  kBgr,      // three samples a pixel: blue, green, red
  kRgb,      // red, green, blue
  kAsCoded,  // the library's default: grey stays one sample, colour becomes red, green, blue
};

struct LibjpegDecodeSettings {
  bool fastDct = false;          // the fast integer inverse DCT
  bool plainUpsampling = false;  // chroma replicated instead of interpolated ("fancy")
  LibjpegOutput output = LibjpegOutput::kBgr;
};

// What a decode found: the output size and sample count, the warnings the library gave, and the
// text of its fatal error (empty when none).
struct LibjpegReport {
  int width = 0;
  int height = 0;
  int components = 0;
  long warnings = 0;
  std::string error;
};

// Where the decoded rows go: the top row at first, each next row step bytes on (negative for a
// bottom-up layout). A null first stops the decode.
struct RowTarget {
  std::uint8_t* first = nullptr;
  std::ptrdiff_t step = 0;
};
using RowTargetFor = std::function<RowTarget(const LibjpegReport& frame)>;

// Decodes the stream, asking target for room once the output size is known. False on a fatal
// error (report.error says which) or when target gives no room.
bool LibjpegDecode(const std::uint8_t* data, std::size_t size, const LibjpegDecodeSettings& settings,
                   const RowTargetFor& target, LibjpegReport& report);
// Into a picture of the stream's size (settings.output must be kBgr).
bool LibjpegDecode(const std::uint8_t* data, std::size_t size, const LibjpegDecodeSettings& settings,
                   Picture24& picture, LibjpegReport* report = nullptr);
// The frame header only: size and components in report.
bool LibjpegReadHeader(const std::uint8_t* data, std::size_t size, LibjpegReport& report);

}  // namespace tools
