// The IJG library as the codec tests' oracle, called live. Built with LUMATRA_IJG_RECORDS (the
// host side of scripts/test-aarch64.sh), each answer is also written to that folder, for a build
// without the library to replay (IjgReplay.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "CodecTestImages.h"
#include "IjgRecords.h"
#include "tools/LibjpegMemory.h"

namespace codectest {

namespace {

#ifdef LUMATRA_IJG_RECORDS
constexpr const char* kRecords = LUMATRA_IJG_RECORDS;
#else
// A null folder switches recording off, and the callers then do not build the question and answer
// either.
constexpr const char* kRecords = nullptr;
#endif

void Keep(const std::string& question, const std::vector<uint8_t>& answer) {
  if (kRecords != nullptr) {
    EXPECT_TRUE(ijg::Record(kRecords, question, answer)) << "cannot record the IJG library's answer in " << kRecords;
  }
}

// The fast flag picks both the fast inverse DCT and plain upsampling. On failure the size fields
// stay 0, but warnings and error text are kept.
bool DecodeLive(const uint8_t* data, size_t size, DecodedRgb& out, bool fast) {
  tools::LibjpegDecodeSettings settings;
  settings.fastDct = fast;
  settings.plainUpsampling = fast;
  settings.output = tools::LibjpegOutput::kRgb;
  out = DecodedRgb();
  tools::LibjpegReport report;
  const bool decoded = tools::LibjpegDecode(
      data, size, settings,
      [&](const tools::LibjpegReport& frame) {
        // The callback learns the picture's size from the frame report and only then allocates;
        // rows are packed top first, so the row size is also the stride.
        const size_t rowBytes = static_cast<size_t>(frame.width) * frame.components;
        out.rgb.resize(rowBytes * frame.height);
        return tools::RowTarget{out.rgb.data(), static_cast<std::ptrdiff_t>(rowBytes)};
      },
      report);
  out.warnings = report.warnings;
  out.firstError = report.error;
  if (!decoded) {
    // The callback may already have sized the buffer before the fatal error.
    out.rgb.clear();
    return false;
  }
  out.width = report.width;
  out.height = report.height;
  out.components = report.components;
  return true;
}

bool Decode(const uint8_t* data, size_t size, DecodedRgb& out, bool fast) {
  const bool decoded = DecodeLive(data, size, out, fast);
  // Failed decodes are recorded too, with their outcome, not just pictures.
  if (kRecords != nullptr) Keep(ijg::DecodeQuestion(data, size, fast), ijg::DecodeAnswer(decoded, out));
  return decoded;
}

bool DjpegLive(const uint8_t* data, size_t size, DecodedRgb& out, std::string* why) {
  out = DecodedRgb();
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumatra-djpeg-XXXXXX";
  // mkstemp replaces the X's inside path itself, so path names the real file from here on.
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    *why = "no temporary file";
    return false;
  }
  // A short write leaves ppm empty, as does a failed popen; both then end in the header check
  // below, which sets the reason.
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  std::string ppm;
  if (written) {
    // The name is our own mkstemp name: no character of it needs quoting.
    const std::string command = "JSIMD_FORCENONE=1 djpeg -dct fast -nosmooth -ppm " + path + " 2>/dev/null";
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[65536];
      size_t got;
      while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) ppm.append(buffer, got);
      // The exit status is not consulted: the output is judged by its header and length alone.
      pclose(pipe);
    }
  }
  unlink(path.c_str());
  // P6, width, height, 255, one white space, then the rows.
  int width = 0, height = 0, maxValue = 0, offset = 0;
  // %n is not counted in sscanf's result, so 3 means that all numbers were read. For "P6 16 16
  // 255" offset is 12, and the rows start at 13, after one white space. A grey P5 header does not
  // match, and a maximum of 255 means one byte a sample.
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &offset) != 3 || maxValue != 255 ||
      width <= 0 || height <= 0) {
    *why = "djpeg (libjpeg-turbo-progs) gave no picture";
    return false;
  }
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  if (ppm.size() < static_cast<size_t>(offset) + 1 + pixels) {
    *why = "djpeg wrote a short picture";
    return false;
  }
  out.width = width;
  out.height = height;
  out.components = 3;
  out.rgb.assign(ppm.begin() + offset + 1, ppm.begin() + offset + 1 + static_cast<std::ptrdiff_t>(pixels));
  return true;
}

}  // namespace

bool DecodeWithLibjpeg(const uint8_t* data, size_t size, DecodedRgb& out) { return Decode(data, size, out, false); }

bool DecodeWithLibjpegFast(const uint8_t* data, size_t size, DecodedRgb& out) { return Decode(data, size, out, true); }

bool DecodeWithScalarDjpeg(const uint8_t* data, size_t size, DecodedRgb& out, std::string* why) {
  const bool decoded = DjpegLive(data, size, out, why);
  // On success *why may still hold the caller's earlier text, so an empty reason is recorded
  // instead.
  if (kRecords != nullptr) Keep(ijg::DjpegQuestion(data, size), ijg::DecodeAnswer(decoded, out, decoded ? "" : *why));
  return decoded;
}

std::vector<uint8_t> EncodeWithLibjpeg(const Bitmap24& picture, const LibjpegEncodeOptions& options) {
  tools::LibjpegEncodeSettings settings;
  settings.quality = options.quality;
  settings.yuv444 = options.yuv444;
  settings.restartInterval = options.restartInterval;
  settings.restartRows = options.restartRows;
  settings.optimize = options.optimize;
  std::vector<uint8_t> stream = tools::LibjpegEncode(picture, settings);
  // An empty stream, the sign of a fatal error, is recorded like any other answer.
  if (kRecords != nullptr) Keep(ijg::EncodeQuestion(picture, options), stream);
  return stream;
}

}  // namespace codectest
