// The shared tools: PSNR against values worked by hand, BMP files against their byte layout and
// the image layer's reader, libjpeg in memory against its own round trip and its error reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/TestPaths.h"
#include "image/DibImage.h"
#include "platform/DibStride.h"
#include "tools/Bmp24.h"
#include "tools/LibjpegMemory.h"
#include "tools/Picture24.h"
#include "tools/Psnr.h"

namespace {

// Samples are cut to a byte, so they wrap above 255. At 37 by 21 the largest is 36 * 7 = 252 and
// the picture stays smooth, while at 64 wide red jumps back at x = 37, where 259 becomes 3.
tools::Picture24 Gradient(int width, int height) {
  tools::Picture24 picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.Set(x, y, static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5),
                  static_cast<std::uint8_t>((x + y) * 3));
    }
  }
  return picture;
}

// A row's bits are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 128 bits
// or 16 bytes, and 33 pixels of 1 bit need a second word, so 8 bytes. Width 0 gives 0.
TEST(DibStrideTest, RowsArePaddedToFourBytes) {
  const struct {
    std::uint64_t width;
    unsigned bits;
    std::uint64_t stride;
  } cases[] = {{1, 24, 4}, {2, 24, 8}, {3, 24, 12}, {4, 24, 12}, {5, 24, 16}, {1, 1, 4},  {32, 1, 4},
               {33, 1, 8}, {1, 8, 4},  {5, 8, 8},   {3, 16, 8},  {1, 32, 4},  {0, 24, 0}, {65535, 24, 196608}};
  for (const auto& c : cases) {
    EXPECT_EQ(DibRowStride(c.width, c.bits), c.stride) << c.width << " x " << c.bits;
    // Both Stride24 helpers take a width alone, so they can be compared with each other for the
    // 24-bit cases and no others.
    if (c.bits == 24) {
      EXPECT_EQ(tools::Stride24(static_cast<int>(c.width)), CDibImage::Stride24(static_cast<LONG>(c.width)));
    }
  }
}

// Set takes red, green, blue, while the row holds them reversed. Unequal values in two opposite
// corners show up a swap of channels, of rows or of columns.
TEST(Picture24Test, RowsLieBottomUpInBlueGreenRed) {
  tools::Picture24 picture(2, 2);
  picture.Set(0, 0, 1, 2, 3);  // top left
  picture.Set(1, 1, 4, 5, 6);  // bottom right
  ASSERT_EQ(picture.stride, 8u);
  // Two pixels take 6 bytes and 2 of padding. The first 8 bytes are the bottom row, black and then
  // 6, 5, 4; the last 8 are the top row, 3, 2, 1 and then black.
  const std::vector<std::uint8_t> want = {0, 0, 0, 6, 5, 4, 0, 0, 3, 2, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(picture.rows, want);
  // Flipping moves the top left pixel to (0, 1), and index 2 is its red sample, 1.
  EXPECT_EQ(picture.FlippedVertically().At(0, 1)[2], 1);
  const tools::Picture24 part = picture.Crop(1, 1, 1, 1);
  EXPECT_EQ(part.width, 1);
  EXPECT_EQ(std::vector<std::uint8_t>(part.At(0, 0), part.At(0, 0) + 3), (std::vector<std::uint8_t>{6, 5, 4}));
}

// With a peak of 255 the result is 10 * log10(255 * 255 / MSE), so an MSE of 1 gives 20 *
// log10(255) and an MSE of 255 * 255 gives 0 dB.
TEST(PsnrTest, MatchesValuesWorkedByHand) {
  const std::uint8_t zero[4] = {0, 0, 0, 0};
  const std::uint8_t one[4] = {1, 1, 1, 1};
  const std::uint8_t full[4] = {255, 255, 255, 255};
  // The squared differences are 0, 0, 0 and 4, whose mean over 4 samples is 1. A mean of plain
  // differences would give 0.5 and fail the check below.
  const std::uint8_t mixed[4] = {0, 0, 0, 2};  // MSE 1
  EXPECT_EQ(tools::Psnr(zero, zero, 4), std::numeric_limits<double>::infinity());
  EXPECT_NEAR(tools::Psnr(zero, one, 4), 20 * std::log10(255.0), 1e-9);  // 48.13 dB
  EXPECT_NEAR(tools::Psnr(zero, mixed, 4), 20 * std::log10(255.0), 1e-9);
  EXPECT_NEAR(tools::Psnr(zero, full, 4), 0.0, 1e-9);
  // With no samples there is nothing to compare, and the result is 0 and not the infinity of equal
  // data.
  EXPECT_EQ(tools::Psnr(zero, zero, 0), 0.0);
}

TEST(PsnrTest, PicturesLeaveThePaddingOutAndRefuseOtherSizes) {
  // Five pixels take 15 bytes in a stride of 16, so byte 15 of a row is its one padding byte.
  tools::Picture24 a = Gradient(5, 3), b = a;
  // Padding bytes differ: the pictures are still equal.
  for (int y = 0; y < 3; ++y) b.rows[y * b.stride + 15] = 0xAA;
  EXPECT_EQ(tools::Psnr(a, b), std::numeric_limits<double>::infinity());
  // Flipping bit 4 changes the sample by exactly 16 whichever way the bit stood. The mean runs
  // over 5 * 3 * 3 = 45 samples, padding left out.
  b.At(4, 2)[0] ^= 0x10;  // one sample off by 16: MSE 256 / 45
  EXPECT_NEAR(tools::Psnr(a, b), 10 * std::log10(255.0 * 255.0 * 45 / 256), 1e-9);
  EXPECT_EQ(tools::Psnr(a, Gradient(5, 4)), 0.0);
}

TEST(Bmp24Test, WritesThePlainHeaderAndReadsBothRowOrders) {
  const tools::Picture24 picture = Gradient(3, 2);
  const std::string file = tools::Bmp24Bytes(picture);
  // Three pixels take 9 bytes, padded to 12, so two rows add 24 bytes to the 14-byte file header
  // and the 40-byte information header.
  ASSERT_EQ(file.size(), 54u + 2 * 12);
  EXPECT_EQ(file.substr(0, 2), "BM");
  // These are the low bytes of the pixel data offset, the information header's size and the bit
  // count; the values are small enough to fit in one byte.
  EXPECT_EQ(static_cast<unsigned char>(file[10]), 54);
  EXPECT_EQ(static_cast<unsigned char>(file[14]), 40);
  EXPECT_EQ(static_cast<unsigned char>(file[28]), 24);
  EXPECT_EQ(file.substr(54), std::string(picture.rows.begin(), picture.rows.end()));

  tools::Picture24 back;
  ASSERT_TRUE(tools::ReadBmp24(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), back));
  EXPECT_EQ(back.rows, picture.rows);

  // The same picture top-down: height negative, top row first.
  std::string topDown = file;
  // The height field is the signed 32-bit number at offset 22, where a negative value means that
  // the top row comes first.
  const std::int32_t negative = -2;
  std::memcpy(&topDown[22], &negative, 4);
  // Both rows are taken from the untouched file. Taking the second from topDown would copy back
  // the row just written there and leave two equal rows.
  topDown.replace(54, 12, file.substr(66, 12));
  topDown.replace(66, 12, file.substr(54, 12));
  ASSERT_TRUE(tools::ReadBmp24(reinterpret_cast<const std::uint8_t*>(topDown.data()), topDown.size(), back));
  // The reader has to turn the rows round, since a Picture24 is bottom-up whatever the order in
  // the file.
  EXPECT_EQ(back.rows, picture.rows);
}

TEST(Bmp24Test, WhatItWritesTheImageLayerReads) {
  const std::string path = testpaths::ScratchDir() + "/gradient.bmp";
  const tools::Picture24 picture = Gradient(7, 5);
  ASSERT_TRUE(tools::WriteBmp24(path, picture));
  CDibImage image;
  ASSERT_TRUE(image.LoadBmp(path.c_str()));
  ASSERT_EQ(image.m_nWidth, 7);
  ASSERT_EQ(image.m_nHeight, 5);
  // The comparison covers 5 rows of 24 bytes, 21 of samples and 3 of padding, so the image layer
  // must keep the same row order, channel order, stride and padding bytes.
  EXPECT_EQ(std::memcmp(image.m_pBits, picture.rows.data(), picture.rows.size()), 0);
}

// Each entry upsets one byte of a file that is otherwise good, so a refusal comes from that field.
// For example, 0x7F at offset 11 turns the data offset 54 into 0x7F36, or 32566, far past the
// 78-byte file.
TEST(Bmp24Test, RefusesWhatIsNotAnUncompressed24BitFile) {
  const std::string good = tools::Bmp24Bytes(Gradient(3, 2));
  const struct {
    const char* name;
    size_t at;
    char value;
  } faults[] = {{"not BM", 0, 'X'},
                {"8 bits", 28, 8},
                {"compressed", 30, 1},
                {"header of 12", 14, 12},
                {"offset past the end", 11, 0x7F},
                {"zero width", 18, 0}};
  for (const auto& f : faults) {
    std::string bad = good;
    bad[f.at] = f.value;
    tools::Picture24 picture;
    EXPECT_FALSE(tools::ReadBmp24(reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size(), picture)) << f.name;
  }
  tools::Picture24 picture;
  // The missing byte is only padding of the last row, yet the file is refused: rows must be
  // present at their full stride.
  EXPECT_FALSE(tools::ReadBmp24(reinterpret_cast<const std::uint8_t*>(good.data()), good.size() - 1, picture))
      << "cut short";
}

TEST(LibjpegMemoryTest, RoundTripsEveryLayoutClose) {
  // Neither side is a multiple of 8, so the blocks at the right and bottom edges are partly
  // filled.
  const tools::Picture24 picture = Gradient(37, 21);
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "accurate");
    tools::LibjpegEncodeSettings encode;
    encode.quality = 90;
    encode.fastDct = fast;
    const std::vector<std::uint8_t> stream = tools::LibjpegEncode(picture, encode);
    ASSERT_GT(stream.size(), 100u);
    tools::LibjpegDecodeSettings decode;
    decode.fastDct = fast;
    decode.plainUpsampling = fast;
    tools::Picture24 bgr;
    tools::LibjpegReport report;
    ASSERT_TRUE(tools::LibjpegDecode(stream.data(), stream.size(), decode, bgr, &report)) << report.error;
    EXPECT_EQ(report.warnings, 0);
    const double psnr = tools::Psnr(picture, bgr);
    EXPECT_GT(psnr, 30.0);
    // The upper bound shows that the picture really went through lossy coding: identical samples
    // would give infinity and fail here.
    EXPECT_LT(psnr, 60.0);

    // RGB top-down holds the same samples in the other order.
    decode.output = tools::LibjpegOutput::kRgb;
    std::vector<std::uint8_t> rgb;
    // This form asks the caller for memory once the frame's size is known: the callback sizes rgb
    // to 37 * 21 * 3 = 2331 bytes and returns its start with a row step of 111 bytes, without
    // padding.
    ASSERT_TRUE(tools::LibjpegDecode(
        stream.data(), stream.size(), decode,
        [&](const tools::LibjpegReport& frame) {
          rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
          return tools::RowTarget{rgb.data(), 3 * frame.width};
        },
        report));
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        // At hides the bottom-up order and the padding of bgr, while rgb is indexed directly as
        // tightly packed top-down rows.
        const std::uint8_t* b = bgr.At(x, y);
        const std::uint8_t* r = &rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
        ASSERT_EQ(b[0], r[2]);
        ASSERT_EQ(b[1], r[1]);
        ASSERT_EQ(b[2], r[0]);
      }
    }
  }
}

TEST(LibjpegMemoryTest, ReportsErrorsAndWarningsInsteadOfExiting) {
  const std::vector<std::uint8_t> stream = tools::LibjpegEncode(Gradient(64, 64), {});
  tools::LibjpegReport report;
  ASSERT_TRUE(tools::LibjpegReadHeader(stream.data(), stream.size(), report));
  EXPECT_EQ(report.width, 64);
  EXPECT_EQ(report.components, 3);

  // These bytes do not begin with the JPEG start marker FF D8, so reading fails at the header.
  const std::uint8_t garbage[] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_FALSE(tools::LibjpegReadHeader(garbage, sizeof garbage, report));
  EXPECT_FALSE(report.error.empty());
  tools::Picture24 picture;
  EXPECT_FALSE(tools::LibjpegDecode(garbage, sizeof garbage, {}, picture, &report));
  EXPECT_FALSE(report.error.empty());

  // Cut in the scan: the library pads with zeros and warns.
  ASSERT_TRUE(tools::LibjpegDecode(stream.data(), stream.size() / 2, {}, picture, &report)) << report.error;
  // A stream cut short still counts as a success with an empty error, so a caller who cares about
  // damage has to look at warnings as well as the result.
  EXPECT_GT(report.warnings, 0);

  // No room given: refused, not written.
  EXPECT_FALSE(tools::LibjpegDecode(
      stream.data(), stream.size(), {}, [](const tools::LibjpegReport&) { return tools::RowTarget{}; }, report));
}

TEST(LibjpegMemoryTest, EncodeIntoRefusesTooSmallABuffer) {
  const tools::Picture24 picture = Gradient(64, 64);
  std::vector<std::uint8_t> small(64);
  EXPECT_EQ(tools::LibjpegEncodeInto(picture, {}, small.data(), small.size()), -1);
  std::vector<std::uint8_t> room(65536);
  // The length is signed so that -1 can stand for a refusal. The room is ample, as the raw samples
  // are just 64 * 64 * 3 = 12288 bytes.
  const long long length = tools::LibjpegEncodeInto(picture, {}, room.data(), room.size());
  EXPECT_EQ(std::vector<std::uint8_t>(room.begin(), room.begin() + length), tools::LibjpegEncode(picture, {}));
}

}  // namespace
