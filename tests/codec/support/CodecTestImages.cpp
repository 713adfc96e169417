#include "CodecTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

// After the standard headers: jpeglib.h needs size_t and FILE declared.
#include <jpeglib.h>

#include "codec/JpegEncoder.h"
#include "codec/JppEncoder.h"

namespace codectest {

Bitmap24::Bitmap24(int w, int h)
    : width(w), height(h), stride((3 * w + 3) / 4 * 4), rows(static_cast<size_t>(stride) * h, 0) {}

void Bitmap24::Set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* p = At(x, y);
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

Bitmap24 Bitmap24::FlippedVertically() const {
  Bitmap24 flipped(width, height);
  for (int i = 0; i < height; ++i) {
    std::memcpy(flipped.rows.data() + static_cast<size_t>(i) * stride,
                rows.data() + static_cast<size_t>(height - 1 - i) * stride, stride);
  }
  return flipped;
}

Bitmap24 Bitmap24::Crop(int x0, int y0, int w, int h) const {
  Bitmap24 part(w, h);
  for (int y = 0; y < h; ++y) std::memcpy(part.At(0, y), At(x0, y0 + y), 3 * static_cast<size_t>(w));
  return part;
}

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool LoadBmp24(const std::string& path, Bitmap24& bitmap) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint32_t offset = Le32(&bytes[10]);
  const int32_t w = static_cast<int32_t>(Le32(&bytes[18]));
  const int32_t h = static_cast<int32_t>(Le32(&bytes[22]));
  if (offset != 54 || Le16(&bytes[28]) != 24 || Le32(&bytes[30]) != 0 || w <= 0 || h <= 0) return false;
  Bitmap24 result(w, h);
  if (bytes.size() < 54 + result.rows.size()) return false;
  std::memcpy(result.rows.data(), &bytes[54], result.rows.size());
  bitmap = std::move(result);
  return true;
}

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  std::string message;
};

void ExitOnError(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  manager->message = text;
  std::longjmp(manager->jump, 1);
}

void KeepQuiet(j_common_ptr) {}

}  // namespace

namespace {

bool Decode(const uint8_t* data, size_t size, DecodedRgb& out, bool fast) {
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = ExitOnError;
  errors.base.output_message = KeepQuiet;  // warnings are counted in num_warnings
  // Nothing local changes between setjmp and the jump: the rows go straight into out.
  out = DecodedRgb();
  if (setjmp(errors.jump)) {
    out.firstError = errors.message;
    out.warnings = errors.base.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  if (fast) {
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
  }
  jpeg_start_decompress(&cinfo);
  const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
  out.rgb.resize(rowBytes * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.rgb.data() + rowBytes * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  out.components = cinfo.output_components;
  out.warnings = errors.base.num_warnings;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool DecodeWithLibjpeg(const uint8_t* data, size_t size, DecodedRgb& out) { return Decode(data, size, out, false); }
bool DecodeWithLibjpegFast(const uint8_t* data, size_t size, DecodedRgb& out) { return Decode(data, size, out, true); }

std::vector<uint8_t> EncodeWithLibjpeg(const Bitmap24& picture, const LibjpegEncodeOptions& options) {
  jpeg_compress_struct cinfo;
  ErrorManager errors;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = ExitOnError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  if (options.yuv444) {
    cinfo.comp_info[0].h_samp_factor = 1;
    cinfo.comp_info[0].v_samp_factor = 1;
  }
  cinfo.restart_interval = static_cast<unsigned int>(options.restartInterval);
  cinfo.restart_in_rows = options.restartRows;
  cinfo.optimize_coding = options.optimize ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* source = picture.At(0, static_cast<int>(cinfo.next_scanline));
    for (int x = 0; x < picture.width; ++x) {
      row[3 * x] = source[3 * x + 2];
      row[3 * x + 1] = source[3 * x + 1];
      row[3 * x + 2] = source[3 * x];
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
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
  double squared = 0.0;
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      const uint8_t* s = source.At(x, y);
      const uint8_t* d = &decoded.rgb[(static_cast<size_t>(y) * source.width + x) * 3];
      const int dr = s[2] - d[0], dg = s[1] - d[1], db = s[0] - d[2];
      squared += dr * dr + dg * dg + db * db;
    }
  }
  if (squared == 0.0) return std::numeric_limits<double>::infinity();
  const double mse = squared / (3.0 * source.width * source.height);
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace codectest
