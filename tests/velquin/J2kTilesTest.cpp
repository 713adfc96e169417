// Large pictures are coded as two tiles by two codecs at once; small or lossless pictures stay a
// single tile.
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <string>
#include <vector>

#include "J2kTestSupport.h"
#include "common/TestPaths.h"
#include "velquin/J2kCodec.h"
#include "velquin/Velquin.h"

using namespace j2ktest;

TEST(VelquinTiles, TheTileRowsDependOnTheSizeAndTheRatioOnly) {
  struct Case {
    std::uint32_t width, height;
    int ratio;
    std::vector<std::uint32_t> rows;
  } cases[] = {
      {37, 23, 50, {0}},                           // small
      {4095, 2048, 50, {0}},                       // one pixel column short of 2^23 pixels
      {4096, 2048, 50, {0, 1024}},                 //
      {4096, 2048, 1, {0}},                        // lossless stays whole
      {4096, 2048, 2, {0, 1024}},                  //
      {4240, 2832, 20, {0, 1440}},                 // boundaries on multiples of 32 rows
      {6000, 4000, 50, {0, 1344, 2688}},           // a stripe more for every 8 megapixels
      {8000, 6000, 50, {0, 1504, 3008, 4512}},     //
      {8000, 6001, 300, {0, 1504, 3008, 4512}},    //
      {16000, 12000, 300, {0, 3008, 6016, 9024}},  // four at most
      {65535, 511, 50, {0}},                       // too few rows
      {65535, 800, 50, {0, 288, 576}},             // at least 256 rows a stripe
      {16384, 512, 50, {0, 256}},                  //
      {1, 65535, 50, {0}},                         // too few pixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " ratio " + std::to_string(c.ratio));
    EXPECT_EQ(velquin::EncoderTileRows(c.width, c.height, c.ratio), c.rows);
  }
}

// The file of two tiles against OpenJPEG's own encoder on the whole picture, with one tile (the
// reference) and with the same two tiles: about the size of both, as good as the second; the
// same bytes on any number of threads; and it opens as the picture OpenJPEG's decoder sees.
TEST(VelquinTiles, ATiledPictureIsAsGoodAsOpjCompresssFiles) {
  if (!HaveOpenJpegTools()) GTEST_SKIP() << "opj_compress not installed";
  const std::string dir = testpaths::ScratchDir();
  const int w = 2900, h = 2895;  // tiled, the bottom tile shorter than the top one
  const Picture source = Gradient(w, h, 3);
  const std::string in = dir + "/large.bmp";
  testpaths::WriteFile(in, Bmp24(source));
  const std::vector<std::uint32_t> rows = velquin::EncoderTileRows(w, h, 20);
  ASSERT_EQ(rows.size(), 2u);
  struct Case {
    const char* form;
    int ratio;
  } cases[] = {{"jp2", 20}, {"j2k", 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " ratio " + std::to_string(c.ratio));
    // Size and PSNR of a file, as OpenJPEG's decoder opens it.
    const auto measure = [&](const std::string& path, double& psnr) {
      Picture decoded;
      std::string why;
      EXPECT_TRUE(OpenJpegDecode(path, decoded, why)) << why;
      psnr = Psnr(source, decoded);
      return static_cast<double>(testpaths::ReadFile(path).size());
    };
    const std::string whole = dir + "/whole." + c.form;
    const std::string tiled = dir + "/tiled." + c.form;
    const std::string compress = "opj_compress -I -i '" + in + "' -r " + std::to_string(c.ratio) + " -o ";
    ASSERT_EQ(RunCommand(compress + "'" + whole + "'"), 0);
    ASSERT_EQ(RunCommand(compress + "'" + tiled + "' -t " + std::to_string(w) + "," + std::to_string(rows[1])), 0);
    double wholePsnr = 0, tiledPsnr = 0, ourPsnr = 0;
    const double wholeSize = measure(whole, wholePsnr);
    const double tiledSize = measure(tiled, tiledPsnr);

    const std::string out = dir + "/out." + c.form;
    std::string first;
    for (const int threads : {1, 4}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      VelquinResult result{};
      ASSERT_EQ(VelquinTranscode(in.c_str(), out.c_str(), c.ratio, threads, &result), VELQUIN_OK) << result.text;
      if (first.empty()) first = testpaths::ReadFile(out);
      EXPECT_TRUE(testpaths::ReadFile(out) == first);
    }
    const double ourSize = measure(out, ourPsnr);
    EXPECT_NEAR(ourSize, wholeSize, wholeSize * 0.005);
    EXPECT_NEAR(ourSize, tiledSize, tiledSize * 0.005);
    // The tile boundary costs this smooth picture 0.05 dB (photographs of 12 and 48 megapixels
    // 0.003-0.014 dB).
    EXPECT_GT(ourPsnr, wholePsnr - 0.08);
    EXPECT_NEAR(ourPsnr, tiledPsnr, 0.02);

    Picture theirs, ours;
    std::string why;
    ASSERT_TRUE(OpenJpegDecode(out, theirs, why)) << why;
    const std::string back = dir + "/back.bmp";
    ASSERT_EQ(ImageTranscode(out.c_str(), back.c_str(), 0), 1);
    ASSERT_TRUE(ReadDecodedBmp(testpaths::ReadFile(back), ours, why)) << why;
    EXPECT_EQ(MaxDifference(ours, theirs), 0);
  }
}

// Stripes put together into one file: coded losslessly, three of them make exactly the file
// OpenJPEG's encoder makes of the whole picture with that tile size, in both forms.
TEST(VelquinTiles, LosslessStripesAreOpenJpegsTiledFile) {
  const std::string dir = testpaths::ScratchDir();
  const int w = 301, h = 200, rows = 64;  // three tiles of 64 rows and one of 8
  const Picture source = Gradient(w, h, 3);
  for (const bool jp2 : {true, false}) {
    SCOPED_TRACE(jp2 ? "jp2" : "code stream");
    // The reference: the whole picture through OpenJPEG with tiles of `rows` rows.
    opj_image_cmptparm_t parts[3] = {};
    for (opj_image_cmptparm_t& p : parts) {
      p.dx = p.dy = 1;
      p.w = w;
      p.h = h;
      p.prec = 8;
    }
    opj_image_t* whole = opj_image_create(3, parts, OPJ_CLRSPC_SRGB);
    ASSERT_NE(whole, nullptr);
    whole->x1 = w;
    whole->y1 = h;
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < w * h; ++i) whole->comps[c].data[i] = source.At(i % w, i / w, c);
    }
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.cp_disto_alloc = 1;
    parameters.tcp_rates[0] = 0;
    parameters.irreversible = 0;
    parameters.tcp_mct = 1;
    parameters.tile_size_on = OPJ_TRUE;
    parameters.cp_tdx = w;
    parameters.cp_tdy = rows;
    const std::string ref = dir + (jp2 ? "/ref.jp2" : "/ref.j2k");
    opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_stream_t* stream = opj_stream_create_default_file_stream(ref.c_str(), OPJ_FALSE);
    const bool encoded = opj_setup_encoder(codec, &parameters, whole) && opj_start_compress(codec, whole, stream) &&
                         opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(whole);
    ASSERT_TRUE(encoded);

    std::vector<velquin::ImagePtr> stripes;
    for (int y0 = 0; y0 < h; y0 += rows) {
      const int y1 = y0 + rows < h ? y0 + rows : h;
      stripes.push_back(velquin::NewEncoderImage(w, y0, y1, 3));
      ASSERT_TRUE(stripes.back());
      for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < w * (y1 - y0); ++i) stripes.back()->comps[c].data[i] = source.At(i % w, y0 + i / w, c);
      }
    }
    const std::string out = dir + (jp2 ? "/out.jp2" : "/out.j2k");
    ASSERT_TRUE(velquin::EncodeJpeg2000(std::move(stripes),
                                        jp2 ? velquin::J2kForm::Jp2File : velquin::J2kForm::CodeStream, 1, out));
    EXPECT_TRUE(testpaths::ReadFile(out) == testpaths::ReadFile(ref));
    Picture decoded;
    std::string why;
    ASSERT_TRUE(OpenJpegDecode(out, decoded, why)) << why;
    EXPECT_EQ(MaxDifference(decoded, source), 0);
  }
}
