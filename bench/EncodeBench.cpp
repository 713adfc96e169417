// Encoding speed: OrvoJpegLib's JPEG and JPP encoders against libjpeg-turbo's libjpeg interface
// on one large photograph, in the same process.
//
//   bench_encode [--runs N] [--corpus DIR] [--width W --height H]
//
// The picture is tiled from the 24-bit BMPs in DIR (by default the shared corpus's photo-bmp).
// Our encoders take the bottom-up BGR rows as they lie; libjpeg gets the same rows as JCS_EXT_BGR
// scanlines from the top, quality 75, 4:2:0 (its default sampling), Huffman tables not optimized.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchImages.h"
#include "BenchTiming.h"
#include "codec/JpegEncoder.h"
#include "codec/JppEncoder.h"

// After the standard headers: jpeglib.h needs size_t and FILE declared.
#include <jpeglib.h>

namespace {

// One libjpeg compression into a preallocated memory buffer (large enough not to grow).
unsigned long EncodeWithLibjpeg(const bench::Picture& picture, int quality, J_DCT_METHOD method,
                                std::vector<uint8_t>& buffer, std::vector<JSAMPROW>& rows) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* out = buffer.data();
  unsigned long size = buffer.size();
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.dct_method = method;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    jpeg_write_scanlines(&cinfo, rows.data() + cinfo.next_scanline, cinfo.image_height - cinfo.next_scanline);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  if (out != buffer.data()) {  // libjpeg had to grow the buffer: it allocated a new one
    std::free(out);
  }
  return size;
}

void Report(const char* name, const bench::RunStats& stats, int64_t pixels, size_t bytes) {
  std::printf("%-32s %8.2f MP/s (best %7.1f ms, median %7.1f ms, %d runs)  %10zu bytes\n", name,
              bench::MegapixelsPerSecond(pixels, stats.bestSeconds), stats.bestSeconds * 1e3, stats.medianSeconds * 1e3,
              stats.runs, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  bench::TiledBench setup;
  if (const int code = bench::SetUpTiledBench(argc, argv, std::string(LUMATRA_SHARED_DIR) + "/corpus/photo-bmp", setup)) {
    return code;
  }
  const int runs = setup.runs, width = setup.width, height = setup.height;
  const std::vector<bench::Picture>& tiles = setup.tiles;
  const bench::Picture& picture = setup.picture;
  const int64_t pixels = static_cast<int64_t>(width) * height;
  std::printf("picture %d x %d (%.1f MP) tiled from %zu photographs, quality 75\n", width, height, pixels / 1e6,
              tiles.size());

  // OrvoJpegLib, as the save path runs it: a new encoder per image, then Encode.
  std::vector<uint8_t> own(MaxJpegStreamSize(width, height));
  int ownBytes = 0;
  const bench::RunStats ownStats = bench::TimeRuns(
      [&] {
        CJpegEncoder encoder(75);
        if (!encoder.Encode(picture.rows.data(), own.data(), width, height, &ownBytes, own.size())) std::abort();
      },
      runs);
  std::vector<uint8_t> jpp(MaxJppStreamSize(width, height));
  int jppBytes = 0;
  const bench::RunStats jppStats = bench::TimeRuns(
      [&] {
        CJppEncoder encoder(75);
        if (!encoder.Encode(picture.rows.data(), jpp.data(), width, height, &jppBytes, jpp.size())) std::abort();
      },
      runs);

  // libjpeg-turbo: scanlines from the top of the bottom-up rows.
  std::vector<JSAMPROW> rows(height);
  for (int y = 0; y < height; ++y) {
    rows[y] = const_cast<JSAMPROW>(picture.rows.data() + static_cast<size_t>(height - 1 - y) * picture.stride);
  }
  std::vector<uint8_t> buffer(own.size());
  unsigned long islowBytes = 0, ifastBytes = 0;
  const bench::RunStats islowStats =
      bench::TimeRuns([&] { islowBytes = EncodeWithLibjpeg(picture, 75, JDCT_ISLOW, buffer, rows); }, runs);
  const bench::RunStats ifastStats =
      bench::TimeRuns([&] { ifastBytes = EncodeWithLibjpeg(picture, 75, JDCT_IFAST, buffer, rows); }, runs);

  Report("OrvoJpegLib CJpegEncoder", ownStats, pixels, static_cast<size_t>(ownBytes));
  Report("OrvoJpegLib CJppEncoder", jppStats, pixels, static_cast<size_t>(jppBytes));
  Report("libjpeg-turbo (islow DCT)", islowStats, pixels, islowBytes);
  Report("libjpeg-turbo (ifast DCT)", ifastStats, pixels, ifastBytes);
  std::printf("speed ratio CJpegEncoder / libjpeg-turbo: %.3f (islow), %.3f (ifast)\n",
              islowStats.bestSeconds / ownStats.bestSeconds, ifastStats.bestSeconds / ownStats.bestSeconds);
  return 0;
}
