#include "CodecTestImages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "codec/JpegEncoder.h"
#include "codec/JppEncoder.h"
#include "tools/LibjpegMemory.h"
#include "tools/Psnr.h"

namespace codectest {

namespace {

bool Decode(const uint8_t* data, size_t size, DecodedRgb& out, bool fast) {
  tools::LibjpegDecodeSettings settings;
  settings.fastDct = fast;
  settings.plainUpsampling = fast;
  settings.output = tools::LibjpegOutput::kRgb;
  out = DecodedRgb();
  tools::LibjpegReport report;
  const bool decoded = tools::LibjpegDecode(
      data, size, settings,
      [&](const tools::LibjpegReport& frame) {
        const size_t rowBytes = static_cast<size_t>(frame.width) * frame.components;
        out.rgb.resize(rowBytes * frame.height);
        return tools::RowTarget{out.rgb.data(), static_cast<std::ptrdiff_t>(rowBytes)};
      },
      report);
  out.warnings = report.warnings;
  out.firstError = report.error;
  if (!decoded) {
    out.rgb.clear();
    return false;
  }
  out.width = report.width;
  out.height = report.height;
  out.components = report.components;
  return true;
}

}  // namespace

bool DecodeWithLibjpeg(const uint8_t* data, size_t size, DecodedRgb& out) { return Decode(data, size, out, false); }

bool DecodeWithScalarDjpeg(const uint8_t* data, size_t size, DecodedRgb& out, std::string* why) {
  out = DecodedRgb();
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumatra-djpeg-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    *why = "no temporary file";
    return false;
  }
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
      pclose(pipe);
    }
  }
  unlink(path.c_str());
  // P6, width, height, 255, one white space, then the rows.
  int width = 0, height = 0, maxValue = 0, offset = 0;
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
bool DecodeWithLibjpegFast(const uint8_t* data, size_t size, DecodedRgb& out) { return Decode(data, size, out, true); }

std::vector<uint8_t> EncodeWithLibjpeg(const Bitmap24& picture, const LibjpegEncodeOptions& options) {
  tools::LibjpegEncodeSettings settings;
  settings.quality = options.quality;
  settings.yuv444 = options.yuv444;
  settings.restartInterval = options.restartInterval;
  settings.restartRows = options.restartRows;
  settings.optimize = options.optimize;
  return tools::LibjpegEncode(picture, settings);
}

namespace {

template <class Encoder>
std::vector<uint8_t> EncodeOwn(const Bitmap24& bitmap, int quality, size_t capacity) {
  std::vector<uint8_t> out(capacity);
  int length = 0;
  Encoder encoder(static_cast<uint16_t>(quality));
  EXPECT_TRUE(encoder.Encode(bitmap.rows.data(), out.data(), bitmap.width, bitmap.height, &length, out.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeOwnJpeg(const Bitmap24& bitmap, int quality) {
  return EncodeOwn<CJpegEncoder>(bitmap, quality, MaxJpegStreamSize(bitmap.width, bitmap.height));
}

std::vector<uint8_t> EncodeOwnJpp(const Bitmap24& bitmap, int quality) {
  return EncodeOwn<CJppEncoder>(bitmap, quality, MaxJppStreamSize(bitmap.width, bitmap.height));
}

double Psnr(const Bitmap24& source, const DecodedRgb& decoded) {
  if (source.width != decoded.width || source.height != decoded.height || decoded.components != 3) return 0.0;
  tools::CSquaredError error;
  std::vector<uint8_t> rgb(3 * static_cast<size_t>(source.width));
  for (int y = 0; y < source.height; ++y) {
    const uint8_t* s = source.At(0, y);
    for (int x = 0; x < source.width; ++x) {
      rgb[3 * x] = s[3 * x + 2];
      rgb[3 * x + 1] = s[3 * x + 1];
      rgb[3 * x + 2] = s[3 * x];
    }
    error.Add(rgb.data(), &decoded.rgb[static_cast<size_t>(y) * source.width * 3], rgb.size());
  }
  return error.Psnr();
}

}  // namespace codectest
