// ImageTranscode encoding: every BMP form an image holder writes, into both JPEG 2000 forms,
// checked with OpenJPEG's own decoder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "J2kTestSupport.h"
#include "common/TestPaths.h"
#include "platform/DibStride.h"
#include "velquin/Velquin.h"

using namespace j2ktest;

namespace {

// One input for the lossless test: the BMP bytes to transcode and the picture the decoded result
// must equal sample for sample. The two are kept apart because a form with fewer bits may not hold
// the picture it was built from.
struct FormCase {
  const char* name;
  std::string bmp;
  Picture expected;
};

// The first channel climbs evenly from 0 to 255: with 16 entries the step is 17, so entry 3 is 51.
// The max keeps a one-entry table from dividing by zero. In colour tables the other two channels
// wrap at 256 through the cast, so entry 7 has 7 * 37 = 259, stored as 3, which makes a swapped
// channel show up.
std::vector<Rgb> Palette(int count, bool grey) {
  std::vector<Rgb> palette;
  for (int i = 0; i < count; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 255 / std::max(1, count - 1));
    palette.push_back(grey ? Rgb{v, v, v}
                           : Rgb{v, static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i * 11)});
  }
  return palette;
}

// Fills row by row, and the remainder keeps each index inside the table: at x 3, y 2 with 16
// colours, 9 + 10 + 6 = 25 gives index 9. The x * y term makes neighbouring rows differ by more
// than a shift.
std::vector<std::uint8_t> Indices(int width, int height, int count) {
  std::vector<std::uint8_t> indices;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) indices.push_back(static_cast<std::uint8_t>((x * 3 + y * 5 + x * y) % count));
  }
  return indices;
}

// The file and the expected picture come from the same palette and indices, so a mismatch after
// decoding comes from the path between them and not from two separate recipes.
FormCase Indexed(const char* name, int width, int height, int bits, int colors, bool grey, bool colorsUsed) {
  const std::vector<Rgb> palette = Palette(colors, grey);
  const std::vector<std::uint8_t> indices = Indices(width, height, colors);
  return {name, BmpIndexed(width, height, bits, palette, indices, colorsUsed),
          FromIndexed(width, height, palette, indices)};
}

// The odd widths force row padding: 37 pixels of 24 bits take 111 bytes in a 112-byte row, 33
// pixels of 4 bits take 17 in 20, and 35 pixels of 1 bit take 5 in 8. The 1x1 and 3x70 pictures
// cover the smallest size and a very narrow one.
std::vector<FormCase> EveryForm() {
  std::vector<FormCase> cases;
  const Picture colour = Gradient(37, 23, 3);
  cases.push_back({"24-bit", Bmp24(colour), colour});
  cases.push_back({"32-bit", Bmp32(colour), colour});
  Picture widened;
  // Five bits a channel cannot hold all 8-bit values, so the comparison is against the picture
  // handed back in widened, not against colour.
  std::string bmp16 = Bmp16(colour, &widened);
  cases.push_back({"16-bit 5-5-5", bmp16, widened});
  cases.push_back(Indexed("8-bit colour table", 41, 19, 8, 256, false, false));
  cases.push_back(Indexed("8-bit grey table", 41, 19, 8, 256, true, false));
  // A table shorter than 8 bits allow; the indices are taken modulo 20 as well, so no pixel points
  // past its end.
  cases.push_back(Indexed("8-bit, biClrUsed 20", 30, 17, 8, 20, false, true));
  cases.push_back(Indexed("4-bit", 33, 9, 4, 16, false, false));
  cases.push_back(Indexed("1-bit", 35, 12, 1, 2, false, false));
  const Picture one = Gradient(1, 1, 3);
  cases.push_back({"24-bit 1x1", Bmp24(one), one});
  const Picture tall = Gradient(3, 70, 3);
  cases.push_back({"24-bit 3x70", Bmp24(tall), tall});
  return cases;
}

// A file shorter than the prefix compares unequal and gives false, so an empty output fails the
// check without an out-of-range read.
bool StartsWith(const std::string& file, const std::string& bytes) { return file.compare(0, bytes.size(), bytes) == 0; }

// The length is spelled out because the bytes begin with zeros: built from the bare literal, the
// string would be empty and every file would start with it.
const std::string kJp2Signature("\x00\x00\x00\x0CjP  \r\n\x87\n", 12);
// A bare code stream has no box around it: it opens with the SOC marker FF4F, followed at once by
// SIZ, FF51.
const std::string kCodeStreamStart("\xFF\x4F\xFF\x51", 4);

}  // namespace

// Runs each form through five extensions at ratio 1, which must be lossless. The extension alone
// picks the container, in either letter case: jp2 gives the boxed form, jpc and j2k the bare code
// stream.
TEST(VelquinEncode, EveryBmpFormLosslesslyIntoBothForms) {
  const std::string dir = testpaths::ScratchDir();
  const char* extensions[] = {"jp2", "jpc", "JP2", "JPC", "j2k"};
  int n = 0;
  for (const FormCase& c : EveryForm()) {
    for (const char* extension : extensions) {
      SCOPED_TRACE(std::string(c.name) + " to ." + extension);
      const std::string in = dir + "/in" + std::to_string(n) + ".bmp";
      // The counter moves on here, after the input name has used it, so both names of a pair share
      // a number and no output from an earlier pair can pass for this one.
      const std::string out = dir + "/out" + std::to_string(n++) + "." + extension;
      testpaths::WriteFile(in, c.bmp);
      ASSERT_EQ(ImageTranscode(in.c_str(), out.c_str(), 1), 1);
      const std::string written = testpaths::ReadFile(out);
      std::string lower = extension;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_TRUE(StartsWith(written, lower == "jp2" ? kJp2Signature : kCodeStreamStart));
      Picture decoded;
      std::string why;
      ASSERT_TRUE(OpenJpegDecode(out, decoded, why)) << why;
      EXPECT_EQ(decoded.width, c.expected.width);
      EXPECT_EQ(decoded.height, c.expected.height);
      EXPECT_EQ(decoded.channels, c.expected.channels);
      EXPECT_EQ(MaxDifference(decoded, c.expected), 0);
    }
  }
}

// Both files are patched by hand from plain ones and must still decode to the same picture, so a
// reader that ignores the height's sign or the shifted pixel offset fails here.
TEST(VelquinEncode, TopDownAndBitfieldRowsAreReadTheRightWayUp) {
  const std::string dir = testpaths::ScratchDir();
  const Picture colour = Gradient(20, 11, 3);
  // Top-down: negative biHeight, rows in display order.
  std::string topDown = Bmp24(colour);
  const auto stride = static_cast<std::size_t>(DibRowStride(20, 24));
  std::string flipped = topDown;
  // Rows are 60 bytes (20 * 3, already a multiple of four). Row 0 takes the bytes of row 10, row 1
  // those of row 9, and so on. The source is the unchanged copy; reversing within one string would
  // overwrite rows still to be read.
  for (int y = 0; y < 11; ++y) {
    flipped.replace(54 + stride * y, stride, topDown, 54 + stride * (10 - y), stride);
  }
  const std::int32_t negative = -11;
  // Bytes 22 to 25 hold biHeight; the minus sign is what marks the rows as top-down.
  std::memcpy(&flipped[22], &negative, 4);
  // 32-bit BI_BITFIELDS with the masks behind the 40-byte header.
  std::string fields = Bmp32(colour);
  // These masks describe the byte order blue, green, red that plain 32-bit pixels already have, so
  // the pixels stay as they are and the expected picture does not change.
  const std::uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  fields.insert(54, reinterpret_cast<const char*>(masks), 12);
  fields[30] = 3;
  const std::uint32_t offBits = 66;
  // The 12 mask bytes push the pixels from 54 to 66, and bfOffBits at byte 10 has to follow, or
  // the masks would be read as the first three pixels.
  std::memcpy(&fields[10], &offBits, 4);
  for (const auto& [name, bmp] : {std::pair{"top-down", flipped}, std::pair{"bitfields", fields}}) {
    SCOPED_TRACE(name);
    const std::string in = dir + "/" + name + ".bmp";
    const std::string out = dir + "/" + name + ".jp2";
    testpaths::WriteFile(in, bmp);
    ASSERT_EQ(ImageTranscode(in.c_str(), out.c_str(), 1), 1);
    Picture decoded;
    std::string why;
    ASSERT_TRUE(OpenJpegDecode(out, decoded, why)) << why;
    EXPECT_EQ(MaxDifference(decoded, colour), 0);
  }
}

// PSNR floors (dB) and sizes of a real photograph at each ratio, both forms. The floors sit
// about 1 dB under what OpenJPEG 2.5.0 gives for kodim01 (measured: 10:1 38.1, 20:1 32.0,
// 50:1 27.2, 100:1 24.9, 300:1 22.3).
TEST(VelquinEncode, LossyRatiosKeepThePhotographAboveMeasuredFloors) {
  REQUIRE_CORPUS();
  const std::string source = testpaths::Corpus("photo-bmp/kodim01.bmp");
  Picture original;
  std::string why;
  ASSERT_TRUE(ReadDecodedBmp(testpaths::ReadFile(source), original, why)) << why;
  const double rawBytes = double(original.samples.size());
  const std::string dir = testpaths::ScratchDir();
  struct Case {
    int ratio;
    double floor;
  };
  // The ratios must rise from case to case, since each PSNR is compared with the one before it.
  const Case cases[] = {{10, 37.0}, {20, 31.0}, {50, 26.2}, {100, 23.8}, {300, 21.3}};
  for (const char* extension : {"jp2", "jpc"}) {
    // A starting value above what a lossy result here should reach, so the first ratio passes the
    // comparison; it is set anew for each extension.
    double previous = 99.0;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(extension) + " at " + std::to_string(c.ratio));
      const std::string out = dir + "/kodim01-" + std::to_string(c.ratio) + "." + extension;
      ASSERT_EQ(ImageTranscode(source.c_str(), out.c_str(), c.ratio), 1);
      Picture decoded;
      ASSERT_TRUE(OpenJpegDecode(out, decoded, why)) << why;
      const double psnr = Psnr(decoded, original);
      const double bytes = double(testpaths::ReadFile(out).size());
      std::printf("kodim01 %s %3d:1  %7.0f bytes  PSNR %.2f dB\n", extension, c.ratio, bytes, psnr);
      EXPECT_GT(psnr, c.floor);
      EXPECT_LT(psnr, previous);
      previous = psnr;
      // One layer at the rate asked for: no bigger than the budget (and headers), not far under.
      EXPECT_LE(bytes, rawBytes / c.ratio * 1.02 + 400);
      // For 1,200,000 raw bytes at 100:1 the budget is 12,000, and sizes from 9,000 to 12,640
      // pass. The fixed 400 bytes matter at high ratios, where headers are a large share of the
      // file.
      EXPECT_GE(bytes, rawBytes / c.ratio * 0.75);
    }
  }
  const std::string lossless = dir + "/kodim01-lossless.jp2";
  ASSERT_EQ(ImageTranscode(source.c_str(), lossless.c_str(), 1), 1);
  Picture decoded;
  ASSERT_TRUE(OpenJpegDecode(lossless, decoded, why)) << why;
  EXPECT_EQ(MaxDifference(decoded, original), 0);
}

// Each refusal must return 0, create no file and leave an existing target as it was. The fixtures
// are all written before the folder is listed, so the listing can be compared exactly after each
// call.
TEST(VelquinEncode, RefusalsLeaveNothingBehind) {
  const std::string dir = testpaths::ScratchDir();
  const std::string good = dir + "/good.bmp";
  testpaths::WriteFile(good, Bmp24(Gradient(16, 16, 3)));
  std::string truncated = Bmp24(Gradient(16, 16, 3));
  // The header still promises 16 full rows, but the last one now lacks 10 bytes.
  truncated.resize(truncated.size() - 10);
  testpaths::WriteFile(dir + "/truncated.bmp", truncated);
  std::string rle = BmpIndexed(8, 8, 8, Palette(256, false), Indices(8, 8, 256), false);
  rle[30] = 1;  // BI_RLE8
  testpaths::WriteFile(dir + "/rle.bmp", rle);
  std::string hugeWidth = Bmp24(Gradient(16, 16, 3));
  const std::int32_t wide = 1 << 20;
  // biWidth at byte 18 now claims 1,048,576 pixels a row, while the data behind it is still that
  // of 16.
  std::memcpy(&hugeWidth[18], &wide, 4);
  testpaths::WriteFile(dir + "/wide.bmp", hugeWidth);
  testpaths::WriteFile(dir + "/notbmp.bmp", "PK\x03\x04 this is not a bitmap at all, not even close");
  testpaths::WriteFile(dir + "/target.jp2", "old");
  testpaths::WriteFile(dir + "/target.png", "old");

  struct Case {
    const char* what;
    std::string in, out;
    int ratio;
  };
  // The ratios sit just outside the range 1 to 300, plus 0, which is refused for a BMP source.
  // Apart from the input or output named in each label, the other arguments are ones that would be
  // accepted.
  const Case cases[] = {
      {"ratio -1", good, dir + "/target.jp2", -1},
      {"ratio 301", good, dir + "/target.jp2", 301},
      {"ratio 0 on a BMP", good, dir + "/target.jp2", 0},
      {"unknown extension", good, dir + "/target.png", 50},
      {"no extension", good, dir + "/target", 50},
      {"a dot only in the folder", good, dir + "/target.jp2/x", 50},
      {"missing input", dir + "/absent.bmp", dir + "/target.jp2", 50},
      {"truncated BMP", dir + "/truncated.bmp", dir + "/target.jp2", 50},
      {"RLE BMP", dir + "/rle.bmp", dir + "/target.jp2", 1},
      {"absurd width", dir + "/wide.bmp", dir + "/target.jp2", 1},
      {"not a BMP", dir + "/notbmp.bmp", dir + "/target.jp2", 20},
      {"folder missing", good, dir + "/absent/target.jp2", 20},
  };
  // Sorted here and after each call, so that the order in which the folder is listed does not
  // matter.
  std::vector<std::string> before = FilesIn(dir);
  std::sort(before.begin(), before.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ImageTranscode(c.in.c_str(), c.out.c_str(), c.ratio), 0);
    std::vector<std::string> after = FilesIn(dir);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    // The listing compares names, so a target that was emptied or overwritten would show up only
    // through its contents.
    EXPECT_EQ(testpaths::ReadFile(dir + "/target.jp2"), "old");
  }
  EXPECT_EQ(ImageTranscode(nullptr, (dir + "/target.jp2").c_str(), 50), 0);
  EXPECT_EQ(ImageTranscode(good.c_str(), nullptr, 50), 0);
  EXPECT_EQ(ImageTranscode("", "", 0), 0);
}

// The new picture has 1,728 bytes of samples against 100,000 bytes of old content, so the old file
// is far longer than its replacement.
TEST(VelquinEncode, ReplacesAnExistingTargetWhole) {
  const std::string dir = testpaths::ScratchDir();
  const std::string in = dir + "/in.bmp";
  const std::string out = dir + "/out.JP2";
  const Picture colour = Gradient(24, 24, 3);
  testpaths::WriteFile(in, Bmp24(colour));
  testpaths::WriteFile(out, std::string(100000, 'x'));  // longer than what replaces it
  ASSERT_EQ(ImageTranscode(in.c_str(), out.c_str(), 1), 1);
  Picture decoded;
  std::string why;
  ASSERT_TRUE(OpenJpegDecode(out, decoded, why)) << why;
  EXPECT_EQ(MaxDifference(decoded, colour), 0);
  // Just the input and the output: a leftover temporary file would make three.
  EXPECT_EQ(FilesIn(dir).size(), 2u);
}

// The save must go to the file behind the link. Replacing the path as given would turn the link
// into a plain file and leave the real one old.
TEST(VelquinEncode, SavesThroughALinkAndKeepsTheTargetsPermissions) {
  const std::string dir = testpaths::ScratchDir();
  const std::string in = dir + "/in.bmp";
  const Picture colour = Gradient(10, 10, 3);
  testpaths::WriteFile(in, Bmp24(colour));
  ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
  const std::string real = dir + "/real/x.jp2";
  testpaths::WriteFile(real, "old");
  // Set explicitly, because the mode a new file gets depends on the process's umask.
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  const std::string link = dir + "/link.jp2";
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  ASSERT_EQ(ImageTranscode(in.c_str(), link.c_str(), 1), 1);
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it and report the real file.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  Picture decoded;
  std::string why;
  ASSERT_TRUE(OpenJpegDecode(real, decoded, why)) << why;
  EXPECT_EQ(MaxDifference(decoded, colour), 0);
  // A folder in the target's place is never replaced.
  ASSERT_EQ(mkdir((dir + "/folder.jp2").c_str(), 0755), 0);
  EXPECT_EQ(ImageTranscode(in.c_str(), (dir + "/folder.jp2").c_str(), 1), 0);
  // Nothing temporary may stay in the real file's folder either, which the listing of dir would
  // not show.
  EXPECT_EQ(FilesIn(dir + "/real"), std::vector<std::string>{"x.jp2"});
}
