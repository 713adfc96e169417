// Decoding speed: OrvoJpegLib's JPEG and JPP decoders against libjpeg-turbo's libjpeg interface
// on one large photograph, in the same process.
//
//   bench_decode [--runs N] [--corpus DIR] [--width W --height H]
//
// The picture is tiled from the 24-bit BMPs in DIR (by default the shared corpus's photo-bmp) and
// encoded once by our JPEG encoder at quality 75 (4:2:0, standard Huffman tables). Every decoder
// reads that same file: ours as the load path runs it (a new decoder, ReadHeader, Decode into
// bottom-up rows), libjpeg-turbo into BGR scanlines, once with its defaults (accurate integer
// IDCT, smoothed chroma) and once with its fast integer IDCT and plain upsampling, the
// arithmetic ours uses. The JPP decoder reads the JPP stream of the same picture.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchImages.h"
#include "BenchTiming.h"
#include "codec/JpegDecoder.h"
#include "codec/JpegEncoder.h"
#include "codec/JppDecoder.h"
#include "codec/JppEncoder.h"
#include "platform/Host.h"
#include "platform/headless/ScriptedHost.h"

// After the standard headers: jpeglib.h needs size_t and FILE declared.
#include <jpeglib.h>

namespace {

void DecodeWithLibjpeg(const std::vector<uint8_t>& file, bool fast, std::vector<uint8_t>& out, int stride) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGR;
  if (fast) {
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
  }
  jpeg_start_decompress(&cinfo);
  const int height = static_cast<int>(cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.data() + static_cast<size_t>(height - 1 - static_cast<int>(cinfo.output_scanline)) * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

template <class Decoder>
void DecodeOwn(const std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
  Decoder decoder;
  int width = 0, height = 0, headerLength = 0;
  if (!decoder.ReadHeader(file.data(), static_cast<int32_t>(file.size()), &width, &height, &headerLength)) std::abort();
  decoder.Decode(file.data() + headerLength, out.data());
}

void Report(const char* name, const bench::RunStats& stats, int64_t pixels) {
  std::printf("%-46s %8.2f MP/s (best %7.1f ms, median %7.1f ms, %d runs)\n", name,
              bench::MegapixelsPerSecond(pixels, stats.bestSeconds), stats.bestSeconds * 1e3, stats.medianSeconds * 1e3,
              stats.runs);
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

  std::vector<uint8_t> jpeg(MaxJpegStreamSize(width, height));
  std::vector<uint8_t> jpp(MaxJppStreamSize(width, height));
  int jpegBytes = 0, jppBytes = 0;
  if (!CJpegEncoder(75).Encode(picture.rows.data(), jpeg.data(), width, height, &jpegBytes, jpeg.size()) ||
      !CJppEncoder(75).Encode(picture.rows.data(), jpp.data(), width, height, &jppBytes, jpp.size())) {
    std::fprintf(stderr, "encoding the picture failed\n");
    return 1;
  }
  jpeg.resize(static_cast<size_t>(jpegBytes));
  jpp.resize(static_cast<size_t>(jppBytes));
  std::printf("picture %d x %d (%.1f MP) tiled from %zu photographs; JPEG %d bytes, JPP %d bytes (quality 75)\n", width,
              height, pixels / 1e6, tiles.size(), jpegBytes, jppBytes);

  CScriptedHost host;  // the header parser shows no box for these files; none may reach a console
  ScopedHost scope(host);
  std::vector<uint8_t> rows(static_cast<size_t>(picture.stride) * height);
  const bench::RunStats ownStats = bench::TimeRuns([&] { DecodeOwn<CJpegDecoder>(jpeg, rows); }, runs);
  std::vector<uint8_t> ownRows = rows;
  const bench::RunStats jppStats = bench::TimeRuns([&] { DecodeOwn<CJppDecoder>(jpp, rows); }, runs);
  const bench::RunStats accurateStats =
      bench::TimeRuns([&] { DecodeWithLibjpeg(jpeg, false, rows, picture.stride); }, runs);
  const bench::RunStats fastStats = bench::TimeRuns([&] { DecodeWithLibjpeg(jpeg, true, rows, picture.stride); }, runs);
  // The fast libjpeg decode is the same arithmetic as ours: the pictures must be equal.
  const bool same = std::memcmp(rows.data(), ownRows.data(), rows.size()) == 0;

  Report("OrvoJpegLib CJpegDecoder", ownStats, pixels);
  Report("OrvoJpegLib CJppDecoder", jppStats, pixels);
  Report("libjpeg-turbo (islow IDCT, fancy upsampling)", accurateStats, pixels);
  Report("libjpeg-turbo (ifast IDCT, plain upsampling)", fastStats, pixels);
  std::printf("speed ratio CJpegDecoder / libjpeg-turbo: %.3f (islow, fancy), %.3f (ifast, plain)\n",
              accurateStats.bestSeconds / ownStats.bestSeconds, fastStats.bestSeconds / ownStats.bestSeconds);
  std::printf("CJpegDecoder output %s libjpeg-turbo's ifast decode\n", same ? "equals" : "DIFFERS FROM");
  return same ? 0 : 1;
}
