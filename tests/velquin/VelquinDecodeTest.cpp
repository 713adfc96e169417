// ImageTranscode decoding: the JPEG 2000 files of the corpus and ones OpenJPEG's encoder
// makes, into the BMP forms an image holder loads as they are.
#include <gtest/gtest.h>
#include <openjpeg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "J2kTestSupport.h"
#include "common/TestPaths.h"
#include "velquin/Velquin.h"

using namespace j2ktest;

namespace {

// Decodes a file with ImageTranscode and reads the BMP back, checking its form.
bool Decode(const std::string& in, const std::string& out, Picture& picture, std::string& why) {
  if (ImageTranscode(in.c_str(), out.c_str(), 0) != 1) {
    why = "ImageTranscode failed on " + in;
    return false;
  }
  return ReadDecodedBmp(testpaths::ReadFile(out), picture, why);
}

Picture Channel(const Picture& p, int c) {
  Picture one{p.width, p.height, 1, {}};
  for (std::size_t i = 0; i < std::size_t(p.width) * p.height; ++i)
    one.samples.push_back(p.samples[i * p.channels + c]);
  return one;
}

// Width, height and channels of every decodable file of the corpus, from the image area of its
// SIZ marker: subsampled components are brought to the full grid, alpha is dropped, one
// component (or one with alpha) is grey, a palette gives colour.
struct CorpusCase {
  const char* file;
  int width, height, channels;
};
const CorpusCase kCorpus[] = {
    {"conformance/a1_mono.j2c", 303, 179, 1},
    {"conformance/a2_colr.j2c", 256, 149, 3},
    {"conformance/d2_colr.j2c", 256, 149, 3},
    {"conformance/p0_01.j2k", 128, 128, 1},
    {"conformance/p0_02.j2k", 127, 126, 1},
    {"conformance/p0_03.j2k", 256, 256, 1},
    {"conformance/p0_04.j2k", 640, 480, 3},
    {"conformance/p0_09.j2k", 17, 37, 1},
    {"conformance/p0_10.j2k", 256, 256, 3},
    {"conformance/p0_11.j2k", 128, 1, 1},
    {"conformance/p0_12.j2k", 3, 5, 1},
    {"conformance/p0_14.j2k", 49, 49, 3},
    {"conformance/p0_16.j2k", 128, 128, 1},
    {"conformance/p1_06.j2k", 12, 12, 3},
    {"conformance/p1_07.j2k", 8, 12, 1},
    {"conformance/file1.jp2", 768, 512, 3},
    {"conformance/file3.jp2", 480, 640, 3},
    {"conformance/file4.jp2", 768, 512, 1},
    {"conformance/file8.jp2", 700, 400, 1},
    {"conformance/file9.jp2", 768, 512, 3},
    {"openjpeg/Marrin.jp2", 135, 135, 1},
    {"openjpeg/basn4a08.jp2", 32, 32, 1},
    {"openjpeg/basn6a08.jp2", 32, 32, 3},
    {"openjpeg/cthead1.j2k", 256, 256, 1},
    {"openjpeg/issue188_beach_64bitsbox.jp2", 200, 200, 3},
    {"openjpeg/issue206_image-000.jp2", 431, 326, 3},
    {"openjpeg/issue411-ycc420.jp2", 33, 33, 3},
    {"openjpeg/issue411-ycc422.jp2", 33, 33, 3},
    {"openjpeg/issue411-ycc444.jp2", 33, 33, 3},
    {"openjpeg/j2k32.j2k", 256, 256, 3},
    {"openjpeg/merged.jp2", 766, 576, 3},
    {"openjpeg/orb-blue10-lin-jp2.jp2", 117, 117, 3},
    {"openjpeg/relax.jp2", 400, 300, 3},
    {"openjpeg/text_GBR.jp2", 400, 400, 3},
    {"pillow/comment.jp2", 1, 1, 1},
    {"pillow/rgb_trns_ycbc.jp2", 64, 64, 3},
    {"pillow/test-card-lossless.jp2", 640, 480, 3},
    {"pillow/test-card-lossy-tiled.jp2", 640, 480, 3},
};

}  // namespace

TEST(VelquinDecode, EveryCorpusFileBecomesAHolderBmpOfItsFullSize) {
  REQUIRE_CORPUS();
  const std::string dir = testpaths::ScratchDir();
  for (const CorpusCase& c : kCorpus) {
    SCOPED_TRACE(c.file);
    Picture picture;
    std::string why;
    ASSERT_TRUE(Decode(testpaths::Corpus(std::string("j2k/") + c.file), dir + "/out.bmp", picture, why)) << why;
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.channels, c.channels);
  }
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"out.bmp"});
}

// The class-1 decodes of ITU-T T.803 (one PGX per component) and the PPM references that come
// with the files; the lossless ones must match exactly, p1_06 within the +-1 T.803 allows.
TEST(VelquinDecode, MatchesTheConformanceReferences) {
  REQUIRE_CORPUS();
  struct Case {
    const char* file;
    std::vector<const char*> references;
    int tolerance;
  };
  const Case cases[] = {
      {"p0_01.j2k", {"c1p0_01_0.pgx"}, 0},
      {"p0_09.j2k", {"c1p0_09_0.pgx"}, 0},
      {"p0_11.j2k", {"c1p0_11_0.pgx"}, 0},
      {"p0_12.j2k", {"c1p0_12_0.pgx"}, 0},
      {"p0_16.j2k", {"c1p0_16_0.pgx"}, 0},
      {"p0_14.j2k", {"c1p0_14_0.pgx", "c1p0_14_1.pgx", "c1p0_14_2.pgx"}, 0},
      {"p1_06.j2k", {"c1p1_06_0.pgx", "c1p1_06_1.pgx", "c1p1_06_2.pgx"}, 1},
      {"a1_mono.j2c", {"a1_mono.ppm"}, 0},
      {"a2_colr.j2c", {"a2_colr.ppm"}, 0},
      {"d2_colr.j2c", {"d2_colr.ppm"}, 0},
  };
  const std::string dir = testpaths::ScratchDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Picture ours;
    std::string why;
    ASSERT_TRUE(Decode(testpaths::Corpus(std::string("j2k/conformance/") + c.file), dir + "/out.bmp", ours, why))
        << why;
    if (c.references.size() == 1 && std::strstr(c.references[0], ".ppm")) {
      Picture reference;
      ASSERT_TRUE(
          ReadPnm(testpaths::ReadFile(testpaths::Corpus(std::string("j2k/conformance/reference/") + c.references[0])),
                  reference));
      ASSERT_EQ(ours.channels, reference.channels);
      EXPECT_LE(MaxDifference(ours, reference), c.tolerance);
      continue;
    }
    ASSERT_EQ(ours.channels, int(c.references.size()));
    for (std::size_t k = 0; k < c.references.size(); ++k) {
      Picture reference;
      ASSERT_TRUE(
          ReadPgx(testpaths::ReadFile(testpaths::Corpus(std::string("j2k/conformance/reference/") + c.references[k])),
                  reference))
          << c.references[k];
      EXPECT_LE(MaxDifference(Channel(ours, int(k)), reference), c.tolerance) << c.references[k];
    }
  }
}

// opj_decompress, OpenJPEG's own tool, as the second opinion on the files without references:
// palettes, YCC with subsampled chroma, signed and tiled pictures. Where its output is 8-bit
// PGM or PPM the pictures must agree; YCC to RGB may differ by rounding only. (j2k32.j2k is
// left out: for signed 8-bit samples the tool writes the raw values clipped at 0.)
TEST(VelquinDecode, AgreesWithOpjDecompress) {
  REQUIRE_CORPUS();
  if (!HaveOpenJpegTools()) GTEST_SKIP() << "opj_decompress not installed";
  struct Case {
    const char* file;
    int tolerance;
    int columnStep = 1;  // opj_decompress writes a subsampled component at its own size
  };
  const Case cases[] = {
      {"conformance/p0_04.j2k", 0},         {"conformance/p0_03.j2k", 0},
      {"conformance/p0_02.j2k", 0, 2},      {"conformance/file1.jp2", 0},
      {"conformance/file3.jp2", 1},         {"conformance/file4.jp2", 0},
      {"conformance/file9.jp2", 0},         {"openjpeg/cthead1.j2k", 0},
      {"openjpeg/issue411-ycc420.jp2", 1},  {"openjpeg/issue411-ycc422.jp2", 1},
      {"openjpeg/issue411-ycc444.jp2", 1},  {"openjpeg/merged.jp2", 1},
      {"openjpeg/text_GBR.jp2", 0},         {"openjpeg/issue206_image-000.jp2", 0},
      {"pillow/test-card-lossless.jp2", 0}, {"pillow/test-card-lossy-tiled.jp2", 0},
  };
  const std::string dir = testpaths::ScratchDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string in = testpaths::Corpus(std::string("j2k/") + c.file);
    Picture ours;
    std::string why;
    ASSERT_TRUE(Decode(in, dir + "/ours.bmp", ours, why)) << why;
    if (c.columnStep > 1) {
      // Grid column X shows sample X / dx: every dx-th column is the component itself.
      Picture narrowed{(ours.width + c.columnStep - 1) / c.columnStep, ours.height, ours.channels, {}};
      for (int y = 0; y < ours.height; ++y) {
        for (int x = 0; x < ours.width; x += c.columnStep) {
          for (int k = 0; k < ours.channels; ++k) narrowed.samples.push_back(ours.At(x, y, k));
        }
      }
      ours = narrowed;
    }
    const std::string theirs = dir + (ours.channels == 1 ? "/theirs.pgm" : "/theirs.ppm");
    ASSERT_EQ(RunCommand("opj_decompress -i '" + in + "' -o '" + theirs + "'"), 0);
    Picture reference;
    ASSERT_TRUE(ReadPnm(testpaths::ReadFile(theirs), reference));
    ASSERT_EQ(reference.width, ours.width);
    ASSERT_EQ(reference.height, ours.height);
    const int worst = MaxDifference(ours, reference);
    std::printf("%-36s max difference %d, PSNR %.1f dB\n", c.file, worst, Psnr(ours, reference));
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST(VelquinDecode, TheContentNotTheNameTellsTheForm) {
  REQUIRE_CORPUS();
  const std::string dir = testpaths::ScratchDir();
  struct Case {
    const char* source;
    const char* disguise;
  };
  const Case cases[] = {
      {"j2k/conformance/p0_01.j2k", "stream.jp2"},
      {"j2k/conformance/file1.jp2", "file.JPC"},
      {"j2k/conformance/file4.jp2", "noextension"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disguise);
    const std::string in = dir + "/" + c.disguise;
    testpaths::WriteFile(in, testpaths::ReadFile(testpaths::Corpus(c.source)));
    Picture disguised, plain;
    std::string why;
    ASSERT_TRUE(Decode(in, dir + "/a.bmp", disguised, why)) << why;
    ASSERT_TRUE(Decode(testpaths::Corpus(c.source), dir + "/b.bmp", plain, why)) << why;
    EXPECT_EQ(disguised.samples, plain.samples);
  }
  // A BMP is no JPEG 2000 file, whatever it is called.
  const std::string bmp = dir + "/picture.jp2";
  testpaths::WriteFile(bmp, Bmp24(Gradient(8, 8, 3)));
  EXPECT_EQ(ImageTranscode(bmp.c_str(), (dir + "/c.bmp").c_str(), 0), 0);
  EXPECT_FALSE(testpaths::FileExists(dir + "/c.bmp"));
}

// Broken and hostile files are refused without a crash (this runs under the sanitizers too) and
// leave neither the output nor a temporary file. Two of them OpenJPEG itself decodes.
TEST(VelquinDecode, BrokenFilesFailCleanly) {
  REQUIRE_CORPUS();
  const std::string dir = testpaths::ScratchDir();
  const std::vector<std::string> tolerated = {"tnsot_zero_missing_eoc.jp2",
                                              "crash-4fb027452e6988530aa5dabee76eecacb3b79f8a.j2k"};
  std::vector<std::string> inputs = testpaths::CorpusFiles("j2k/bad");
  ASSERT_GE(inputs.size(), 17u);

  // Cuts of a good code stream and of a good JP2 file at many lengths.
  for (const char* source : {"j2k/conformance/p0_14.j2k", "j2k/openjpeg/issue411-ycc420.jp2"}) {
    const std::string whole = testpaths::ReadFile(testpaths::Corpus(source));
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{12}, std::size_t{40}, std::size_t{90},
                            whole.size() / 3, whole.size() / 2, whole.size() - 2}) {
      const std::string name = dir + "/cut-" + std::to_string(cut) + (whole[0] == 0 ? ".jp2" : ".j2k");
      testpaths::WriteFile(name, whole.substr(0, cut));
      inputs.push_back(name);
    }
  }
  // A SIZ marker (T.800 A.5.1) claiming a 100000 x 100000 picture: refused before decoding.
  std::string huge = testpaths::ReadFile(testpaths::Corpus("j2k/conformance/p0_01.j2k"));
  for (int i : {8, 12}) {
    huge[i] = 0;
    huge[i + 1] = 0x01;
    huge[i + 2] = static_cast<char>(0x86);
    huge[i + 3] = static_cast<char>(0xA0);
  }
  testpaths::WriteFile(dir + "/huge.j2k", huge);
  inputs.push_back(dir + "/huge.j2k");

  for (const std::string& in : inputs) {
    SCOPED_TRACE(in);
    const std::string out = dir + "/out/decoded.bmp";
    ASSERT_EQ(system(("rm -rf '" + dir + "/out' && mkdir '" + dir + "/out'").c_str()), 0);
    const int result = ImageTranscode(in.c_str(), out.c_str(), 0);
    const std::string name = in.substr(in.rfind('/') + 1);
    const bool mayDecode =
        std::find(tolerated.begin(), tolerated.end(), name) != tolerated.end() || name.rfind("cut-", 0) == 0;
    if (result == 1 && mayDecode) {
      Picture picture;
      std::string why;
      EXPECT_TRUE(ReadDecodedBmp(testpaths::ReadFile(out), picture, why)) << why;
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(FilesIn(dir + "/out").empty());
  }
}

// Files made by OpenJPEG's own encoder: lossless ones decode to their source exactly, lossy
// ones to what OpenJPEG's decoder makes of them, and precisions other than 8 bits and signed
// samples reach the 8-bit BMP scaled and shifted.
TEST(VelquinDecode, ReadsWhatOpjCompressWrites) {
  if (!HaveOpenJpegTools()) GTEST_SKIP() << "opj_compress not installed";
  const std::string dir = testpaths::ScratchDir();
  const Picture colour = Gradient(70, 45, 3);
  const Picture grey = Gradient(33, 60, 1);
  auto pnm = [](const Picture& p) {
    std::string file = std::string(p.channels == 1 ? "P5" : "P6") + "\n" + std::to_string(p.width) + " " +
                       std::to_string(p.height) + "\n255\n";
    return file + std::string(p.samples.begin(), p.samples.end());
  };
  testpaths::WriteFile(dir + "/colour.ppm", pnm(colour));
  testpaths::WriteFile(dir + "/grey.pgm", pnm(grey));

  struct Case {
    const char* name;
    const char* source;
    const char* options;
    bool lossless;
  };
  const Case cases[] = {
      {"colour.j2k", "colour.ppm", "", true},
      {"colour.jp2", "colour.ppm", "", true},
      {"grey.jp2", "grey.pgm", "", true},
      {"colour-lossy.jp2", "colour.ppm", "-I -r 20", false},
      {"grey-tiled.j2k", "grey.pgm", "-t 16,16 -n 3", true},
      {"colour-layers.j2k", "colour.ppm", "-r 40,10,1 -p RPCL", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string encoded = dir + "/" + c.name;
    ASSERT_EQ(
        RunCommand(std::string("opj_compress -i '") + dir + "/" + c.source + "' -o '" + encoded + "' " + c.options), 0);
    Picture ours, theirs;
    std::string why;
    ASSERT_TRUE(Decode(encoded, dir + "/out.bmp", ours, why)) << why;
    ASSERT_TRUE(OpenJpegDecode(encoded, theirs, why)) << why;
    EXPECT_EQ(MaxDifference(ours, theirs), 0);
    if (c.lossless) {
      EXPECT_EQ(MaxDifference(ours, c.source[0] == 'c' ? colour : grey), 0);
    }
  }

  // 12-bit and 4-bit PGX sources (one component, big-endian samples).
  struct Precision {
    const char* name;
    int bits;
    bool sgnd;
  };
  for (const Precision& p : {Precision{"twelve", 12, false}, Precision{"four", 4, false}}) {
    SCOPED_TRACE(p.name);
    const int width = 40, height = 9;
    std::string pgx = std::string("PG ML ") + (p.sgnd ? "-" : "+") + std::to_string(p.bits) + " " +
                      std::to_string(width) + " " + std::to_string(height) + "\n";
    Picture expected{width, height, 1, {}};
    const int max = (1 << p.bits) - 1;
    for (int i = 0; i < width * height; ++i) {
      const int v = (i * 97) % (max + 1);  // 0..max
      const int stored = p.sgnd ? v - (max + 1) / 2 : v;
      if (p.bits > 8) {
        pgx.push_back(static_cast<char>((stored >> 8) & 0xFF));
      }
      pgx.push_back(static_cast<char>(stored & 0xFF));
      expected.samples.push_back(static_cast<std::uint8_t>((v * 255 + max / 2) / max));
    }
    const std::string source = dir + "/" + p.name + ".pgx";
    const std::string encoded = dir + "/" + p.name + ".j2k";
    testpaths::WriteFile(source, pgx);
    ASSERT_EQ(RunCommand("opj_compress -n 3 -i '" + source + "' -o '" + encoded + "'"), 0);
    Picture ours;
    std::string why;
    ASSERT_TRUE(Decode(encoded, dir + "/out.bmp", ours, why)) << why;
    EXPECT_EQ(MaxDifference(ours, expected), 0);
  }
}

// Component layouts OpenJPEG's encoder allows and the decoder must bring into an 8-bit BMP:
// signed samples, chroma subsampled in a bare code stream (taken for YCbCr, as OpenJPEG's tools
// take it), an opacity channel declared in a JP2 cdef box, and a component more finely sampled
// than the first.
TEST(VelquinDecode, ComponentLayoutsFromOpenJpegsEncoder) {
  const std::string dir = testpaths::ScratchDir();
  const int w = 23, h = 14;
  auto plane = [](int width, int height, int dx, int dy, auto value) {
    std::vector<int> data;
    const int cw = (width + dx - 1) / dx, ch = (height + dy - 1) / dy;
    for (int y = 0; y < ch; ++y) {
      for (int x = 0; x < cw; ++x) data.push_back(value(x, y));
    }
    return data;
  };
  auto clamp8 = [](double v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); };
  std::string why;
  Picture ours;

  {
    SCOPED_TRACE("signed grey");
    const std::vector<int> data = plane(w, h, 1, 1, [](int x, int y) { return (x * 11 + y * 7) % 256 - 128; });
    ASSERT_TRUE(OpenJpegEncode(dir + "/signed.j2k", false, w, h, OPJ_CLRSPC_UNSPECIFIED,
                               {Component{1, 1, 8, true, false, data}}, why))
        << why;
    ASSERT_TRUE(Decode(dir + "/signed.j2k", dir + "/out.bmp", ours, why)) << why;
    Picture expected{w, h, 1, {}};
    for (int v : data) expected.samples.push_back(static_cast<std::uint8_t>(v + 128));
    EXPECT_EQ(MaxDifference(ours, expected), 0);
  }
  {
    SCOPED_TRACE("4:2:0 chroma in a code stream");
    auto luma = [](int x, int y) { return 40 + x * 6 + y; };
    auto cb = [](int x, int) { return 128 + (x - 6) * 5; };
    auto cr = [](int, int y) { return 128 - y * 9; };
    ASSERT_TRUE(OpenJpegEncode(dir + "/ycc.j2k", false, w, h, OPJ_CLRSPC_UNSPECIFIED,
                               {Component{1, 1, 8, false, false, plane(w, h, 1, 1, luma)},
                                Component{2, 2, 8, false, false, plane(w, h, 2, 2, cb)},
                                Component{2, 2, 8, false, false, plane(w, h, 2, 2, cr)}},
                               why))
        << why;
    ASSERT_TRUE(Decode(dir + "/ycc.j2k", dir + "/out.bmp", ours, why)) << why;
    ASSERT_EQ(ours.channels, 3);
    int worst = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // T.871: full-range YCbCr, each chroma sample spread over its 2 x 2 pixels.
        const double Y = luma(x, y), Cb = cb(x / 2, y / 2) - 128.0, Cr = cr(x / 2, y / 2) - 128.0;
        const std::uint8_t rgb[3] = {clamp8(Y + 1.402 * Cr), clamp8(Y - 0.344136 * Cb - 0.714136 * Cr),
                                     clamp8(Y + 1.772 * Cb)};
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(ours.At(x, y, c)) - int(rgb[c])));
      }
    }
    EXPECT_LE(worst, 1);
  }
  {
    SCOPED_TRACE("RGBA JP2");
    auto channel = [](int k) { return [k](int x, int y) { return (x * (k + 3) + y * (7 - k)) % 256; }; };
    std::vector<Component> rgba;
    for (int k = 0; k < 4; ++k) rgba.push_back(Component{1, 1, 8, false, k == 3, plane(w, h, 1, 1, channel(k))});
    ASSERT_TRUE(OpenJpegEncode(dir + "/rgba.jp2", true, w, h, OPJ_CLRSPC_SRGB, rgba, why)) << why;
    ASSERT_TRUE(Decode(dir + "/rgba.jp2", dir + "/out.bmp", ours, why)) << why;
    ASSERT_EQ(ours.channels, 3);
    int worst = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(ours.At(x, y, c)) - channel(c)(x, y)));
      }
    }
    EXPECT_EQ(worst, 0);
  }
  {
    SCOPED_TRACE("second component finer than the first");
    const std::vector<int> coarse = plane(w, h, 2, 1, [](int x, int) { return x * 20; });
    const std::vector<int> fine = plane(w, h, 1, 1, [](int x, int y) { return x + y; });
    ASSERT_TRUE(OpenJpegEncode(dir + "/mixed.j2k", false, w, h, OPJ_CLRSPC_UNSPECIFIED,
                               {Component{2, 1, 8, false, false, coarse}, Component{1, 1, 8, false, false, fine}}, why))
        << why;
    ASSERT_TRUE(Decode(dir + "/mixed.j2k", dir + "/out.bmp", ours, why)) << why;
    ASSERT_EQ(ours.width, w);
    ASSERT_EQ(ours.channels, 1);
    for (int x = 0; x < w; ++x) EXPECT_EQ(ours.At(x, 5, 0), (x / 2) * 20) << x;
  }
}
