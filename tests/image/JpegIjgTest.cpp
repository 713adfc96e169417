// JPG files through the IJG library: JpegFile and the holder's IJG load and save, read through
// the scripted host as a user would see them and checked against a plain libjpeg decode.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "JpegTestSupport.h"
#include "codec/Markers.h"
#include "common/ScriptedHost.h"
#include "common/TestPaths.h"
#include "image/DibImage.h"
#include "image/Documents.h"
#include "image/JpegFile.h"
#include "image/JpegLib.h"
#include "platform/DibStride.h"
#include "platform/Host.h"

using namespace orvo;

using jpegtest::RgbPicture;

namespace {

// Style expected on boxes for errors that end a read or a write. Warnings, "Can't open" and "Write
// Error" are expected with plain MB_OK instead.
constexpr UINT kFatalStyle = MB_OK | MB_ICONERROR;

struct Box {
  std::string text;
  std::string caption;  // empty: the application's title
  UINT style;
};

// Compares the boxes shown with the wanted ones by position, so a test states their order as well
// as their wording. The text must match exactly, down to a trailing newline.
void ExpectBoxes(const CScriptedHost& host, const std::vector<Box>& want) {
  const auto& have = host.Boxes();
  // A wrong count returns from this helper before the loop can index past a shorter list. It does
  // not stop the calling test, which goes on with its remaining checks.
  ASSERT_EQ(have.size(), want.size()) << "boxes shown: " << testing::PrintToString(host.BoxTexts());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(have[i].text, want[i].text) << "box " << i;
    // The title is fetched at comparison time, so an empty caption in the expected list means
    // whatever the application's title is now.
    EXPECT_EQ(have[i].caption, want[i].caption.empty() ? std::string(AfxGetAppTitle()) : want[i].caption)
        << "box " << i;
    EXPECT_EQ(have[i].style, want[i].style) << "box " << i;
  }
}

using jpegtest::Quadrants;
using jpegtest::Smooth;

class JpegIjgTest : public jpegtest::HolderTest {
 protected:
  // A failed IJG read does not leave the holder without an image: HasImage() is true and m_pInfo
  // can be read, but there are no rows. That is why HasImage() is asserted first, before m_pInfo
  // is dereferenced.
  static void ExpectEmptyPicture(const CDibImage& image) {
    ASSERT_TRUE(image.HasImage());
    // 40 bytes is the BITMAPINFOHEADER alone: no colour table and zero rows of pixels.
    EXPECT_EQ(image.m_dwDibSize, 40u);
    EXPECT_EQ(image.m_nWidth, 0);
    EXPECT_EQ(image.m_nHeight, 0);
    EXPECT_EQ(image.m_pInfo->biBitCount, 24);
    EXPECT_EQ(image.m_nColors, 0);
  }
};

// --- Reading: each row of the failure table, with the boxes in order ---

TEST_F(JpegIjgTest, UnreadableSourceShowsCantOpenAndLeavesAnEmptyPicture) {
  CDibImage image;
  const std::string path = Path("no-such-file.jpg");
  image.LoadJpegIjg(path.c_str());
  ExpectBoxes(m_host, {{"JPEG :\nCan't open " + path + "\n", "", MB_OK}});
  ExpectEmptyPicture(image);
}

TEST_F(JpegIjgTest, NotAJpegShowsTheLibrarysFatalErrorAndLeavesAnEmptyPicture) {
  CDibImage image;
  const std::string path = Path("text.jpg");
  testpaths::WriteFile(path, "Hello, this is not a picture\n");
  image.LoadJpegIjg(path.c_str());
  // The two values in the message are the first bytes of the text written above, 'H' (0x48) and
  // 'e' (0x65), found where a JPEG file has its SOI marker FF D8.
  ExpectBoxes(m_host, {{"Not a JPEG file: starts with 0x48 0x65", "JPEG Fatal Error", kFatalStyle}});
  ExpectEmptyPicture(image);
}

TEST_F(JpegIjgTest, FatalErrorPartwayReleasesEverythingAndLeavesAnEmptyPicture) {
  REQUIRE_CORPUS();
  // A real file cut inside its headers: the library gives up in jpeg_read_header.
  std::string bytes = testpaths::ReadFile(testpaths::Corpus("jpeg/wuffs/peacock.default.jpeg"));
  // Makes sure the cut removes something. With 200 bytes or fewer, substr(0, 200) would return the
  // whole file and the test would prove nothing.
  ASSERT_GT(bytes.size(), 200u);
  CDibImage image;
  const std::string path = Path("cut.jpg");
  testpaths::WriteFile(path, bytes.substr(0, 200));
  image.LoadJpegIjg(path.c_str());
  // Only the last box is checked, since warnings may come before the fatal error. The size check
  // keeps back() from being called on an empty list.
  ASSERT_GE(m_host.Boxes().size(), 1u);
  EXPECT_EQ(m_host.Boxes().back().caption, "JPEG Fatal Error");
  ExpectEmptyPicture(image);
}

TEST_F(JpegIjgTest, TruncatedFileShowsTheFirstWarningOnceAndOpensAsLibjpegShowsIt) {
  REQUIRE_CORPUS();
  if (!jpegtest::CanReadPng()) GTEST_SKIP() << "built without Qt: no PNG references";
  CDibImage image;
  image.LoadJpegIjg(testpaths::Corpus("jpeg-bad/wuffs/peacock.default.truncated.jpeg").c_str());
  // Later warnings of the same read are counted by the library, not shown.
  ExpectBoxes(m_host, {{"Premature end of JPEG file", "JPEG Error", MB_OK}});
  ASSERT_EQ(image.m_nWidth, 100);
  ASSERT_EQ(image.m_nHeight, 75);
  const RgbPicture djpeg = jpegtest::ReadPng(
      testpaths::ReadFile(testpaths::Corpus("jpeg-bad/wuffs/peacock.default.truncated.decoded-by-djpeg.png")));
  ASSERT_EQ(djpeg.width, 100);
  // No tolerance: the area behind the cut, which the library has to fill in by itself, must match
  // the reference sample for sample as well.
  EXPECT_EQ(jpegtest::MaxAbsDifference(jpegtest::FromHolder(image), djpeg), 0);
}

TEST_F(JpegIjgTest, PictureTooLargeToHoldIsRefusedAndLeavesAnEmptyPicture) {
  REQUIRE_CORPUS();
  CDibImage image;
  // Start with a picture already held, so that the final check shows the refused load replacing it
  // with the empty one and not leaving the old one in place.
  Hold(image, Quadrants(8, 8));
  m_host.ClearBoxes();

  // A real greyscale file whose frame header now claims 65000 x 65000: the held bitmap would
  // need more than 4 GiB.
  std::string bytes = testpaths::ReadFile(testpaths::Corpus("jpeg/libjpeg-turbo/testimggray.jpg"));
  // FF C0 starts the frame header. After the marker come two length bytes and one precision byte,
  // so the height is at offset 5 and the width at offset 7, both with the high byte first. 65000
  // is 0xFDE8 and is stored as FD E8. It lies below the library's own limit of 65500 a side, so
  // the refusal has to come from the program's size check: 195000 bytes a row times 65000 rows is
  // about 12.7 billion bytes.
  const std::size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  for (std::size_t at : {sof + 5, sof + 7}) {
    bytes[at] = static_cast<char>(65000 >> 8);
    bytes[at + 1] = static_cast<char>(65000 & 0xFF);
  }
  const std::string path = Path("huge.jpg");
  testpaths::WriteFile(path, bytes);
  image.LoadJpegIjg(path.c_str());

  ExpectBoxes(m_host, {{"JpegFile :\nThe picture is too large to open (65000 x 65000 pixels)", "", kFatalStyle}});
  // As after any failed read: a following Save As BMP writes the 54-byte file of that picture.
  ExpectEmptyPicture(image);
  const std::string bmp = Path("empty.bmp");
  EXPECT_TRUE(image.SaveBmp(bmp.c_str()));
  // 54 bytes are the 14-byte file header and the 40-byte info header, with no pixels after them.
  EXPECT_EQ(testpaths::ReadFile(bmp).size(), 54u);
}

// --- Writing: each row of the failure table ---

TEST_F(JpegIjgTest, UnwritableTargetShowsCantOpenThenWriteErrorAndCreatesNothing) {
  CDibImage image;
  Hold(image, Quadrants(16, 16));
  m_host.ClearBoxes();
  const std::string path = Path("missing-folder/out.jpg");
  image.SaveJpegIjg(path.c_str(), 75);
  // The box with the cause comes first, then the general "Write Error".
  ExpectBoxes(m_host, {{"JpegFile :\nCan't open " + path + "\n", "", MB_OK}, {"Write Error", "", MB_OK}});
  EXPECT_FALSE(testpaths::FileExists(path));
}

TEST_F(JpegIjgTest, LibraryFatalErrorWhileWritingShowsItThenWriteErrorAndKeepsTheOldFile) {
  // Larger than the library codes (65500 a side): refused with the library's own box before any
  // row is made for it, at any depth.
  const struct {
    const char* what;
    int width, height;
    bool palette;
  } cases[] = {
      {"24-bit, 70000 wide", 70000, 1, false},
      {"8-bit, 65510 wide", 65510, 2, true},
      {"8-bit, 65501 high", 3, 65501, true},
  };
  // Each case puts the old file back before saving, so every refusal is checked against a target
  // that already has contents.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CDibImage image;
    if (c.palette) {
      // An ASSERT inside a helper returns only from the helper. This wrapper ends the test as
      // well, so the save never runs on a picture that was not set up.
      ASSERT_NO_FATAL_FAILURE(HoldPal8(image, c.width, c.height));
    } else {
      // The colour of a pixel is its column number, read as 0xRRGGBB, which is enough here because
      // no sample is ever compared.
      Hold(image, jpegtest::Draw(c.width, c.height, [](int x, int) { return static_cast<std::uint32_t>(x); }));
    }
    m_host.ClearBoxes();
    const std::string path = Path("old.jpg");
    testpaths::WriteFile(path, "previous contents");
    image.SaveJpegIjg(path.c_str(), 75);
    ExpectBoxes(m_host, {{"Maximum supported image dimension is 65500 pixels", "JPEG Fatal Error", kFatalStyle},
                         {"Write Error", "", MB_OK}});
    EXPECT_EQ(testpaths::ReadFile(path), "previous contents");
  }
}

TEST_F(JpegIjgTest, FailedWriteShowsTheLibrarysWriteErrorThenWriteErrorAndKeepsTheOldFile) {
  CDibImage image;
  Hold(image, Quadrants(16, 16));
  m_host.ClearBoxes();
  const std::string path = Path("old.jpg");
  testpaths::WriteFile(path, "previous contents");
  {
    // The simulated full disk lasts only for this block. The old file is written before it begins,
    // and the checks below run after it has ended.
    const jpegtest::ScopedFullDisk full;
    image.SaveJpegIjg(path.c_str(), 75);
  }
  ExpectBoxes(m_host, {{"Output file write error --- out of disk space?", "JPEG Fatal Error", kFatalStyle},
                       {"Write Error", "", MB_OK}});
  EXPECT_EQ(testpaths::ReadFile(path), "previous contents");
}

TEST_F(JpegIjgTest, EmptyPictureOfAFailedReadSavesAsWriteErrorAndCreatesNoFile) {
  CDibImage image;
  // Used for its side effect: the failed read leaves the 0 x 0 picture. HasImage() is true for it,
  // so the save gets as far as "Write Error", unlike a holder that never had an image and answers
  // "There is no image to save."
  image.LoadJpegIjg(Path("absent.jpg").c_str());
  m_host.ClearBoxes();
  const std::string path = Path("empty.jpg");
  image.SaveJpegIjg(path.c_str(), 75);
  ExpectBoxes(m_host, {{"Write Error", "", MB_OK}});
  EXPECT_FALSE(testpaths::FileExists(path));
}

TEST_F(JpegIjgTest, HolderWithoutImageSaysSoAndCreatesNoFile) {
  CDibImage image;
  const std::string path = Path("nothing.jpg");
  image.SaveJpegIjg(path.c_str(), 75);
  ExpectBoxes(m_host, {{"There is no image to save.", "", MB_OK}});
  EXPECT_FALSE(testpaths::FileExists(path));
}

TEST_F(JpegIjgTest, WriteRgbRefusesMissingBufferAndEmptySizesSilently) {
  // One RGB pixel, enough for a 1 x 1 picture, so that each call below has just one argument to be
  // refused for. The refusal shows only in the return value, with no box.
  const BYTE pixel[3] = {1, 2, 3};
  EXPECT_FALSE(JpegFile::WriteRgb(Path("a.jpg").c_str(), nullptr, 1, 1, 75));
  EXPECT_FALSE(JpegFile::WriteRgb(Path("b.jpg").c_str(), pixel, 0, 1, 75));
  EXPECT_FALSE(JpegFile::WriteRgb(Path("c.jpg").c_str(), pixel, 1, 0, 75));
  EXPECT_TRUE(m_host.Boxes().empty());
  EXPECT_FALSE(testpaths::FileExists(Path("a.jpg")));
}

// --- Pictures ---

TEST_F(JpegIjgTest, RoundTripKeepsThePictureUprightWithColoursInPlace) {
  CDibImage image;
  const RgbPicture original = Quadrants(32, 24);
  Hold(image, original);
  const std::string path = Path("quadrants.jpg");
  image.SaveJpegIjg(path.c_str(), 90);
  CDibImage loaded;
  loaded.LoadJpegIjg(path.c_str());
  // Nothing clears the boxes in between, so this one check covers the save and the load together.
  EXPECT_TRUE(m_host.Boxes().empty());
  const RgbPicture back = jpegtest::FromHolder(loaded);
  ASSERT_EQ(back.width, 32);
  ASSERT_EQ(back.height, 24);
  // Columns 4 and 27 mirror each other in a width of 32 (31 - 4), and rows 3 and 20 in a height of
  // 24 (23 - 3). A picture that came back flipped would show another quadrant's colour at these
  // points.
  jpegtest::ExpectQuadrantColours(back, 4, 27, 3, 20, 12);
}

TEST_F(JpegIjgTest, CorpusPhotographsRoundTripAboveTheirFloorAndMatchPlainLibjpeg) {
  REQUIRE_CORPUS();
  // Floors about 1 dB below the PSNR measured at quality 75 (32.4, 36.9 and 37.1 dB).
  const struct {
    const char* name;
    double floor;
  } photos[] = {{"kodim01.bmp", 31.5}, {"kodim03.bmp", 36.0}, {"kodim23.bmp", 36.0}};
  for (const auto& [name, floor] : photos) {
    SCOPED_TRACE(name);
    CDibImage image;
    ASSERT_TRUE(image.LoadBmp(testpaths::Corpus(std::string("photo-bmp/") + name).c_str()));
    const RgbPicture original = jpegtest::FromHolder(image);
    const std::string path = Path("photo.jpg");
    image.SaveJpegIjg(path.c_str(), 75);

    // The saved file is decoded without the program's reader, which splits the round trip in two:
    // the PSNR floor judges the save alone, and the comparison with the loaded picture further
    // down judges the load alone.
    const RgbPicture oracle = jpegtest::DecodeWithLibjpeg(testpaths::ReadFile(path));
    jpegtest::ExpectPsnrAtLeast(oracle, original, floor, std::string("ijg_q75_") + name);

    CDibImage loaded;
    loaded.LoadJpegIjg(path.c_str());
    // Both sides decode the same bytes with the same library, so they must agree exactly. Any
    // difference would come from how the holder arranges its rows and channels.
    EXPECT_EQ(jpegtest::MaxAbsDifference(jpegtest::FromHolder(loaded), oracle), 0);
    const auto stride = static_cast<DWORD>(DibRowStride(original.width, 24));
    EXPECT_EQ(loaded.m_nRowBytes, static_cast<LONG>(stride));
    EXPECT_EQ(loaded.m_dwDibSize, stride * static_cast<DWORD>(original.height) + 40);
    // A 24-bit picture has no colour table, so the pixels start right behind the 40-byte header.
    EXPECT_EQ(loaded.m_pBits, loaded.m_pDib + 40);
    EXPECT_EQ(loaded.m_nColors, 0);
  }
  EXPECT_TRUE(m_host.Boxes().empty());
}

TEST_F(JpegIjgTest, GreyscaleJpegOpensWithThreeEqualBytesPerPixel) {
  REQUIRE_CORPUS();
  const std::string path = testpaths::Corpus("jpeg/libjpeg-turbo/testimggray.jpg");
  int components = 0;
  const RgbPicture oracle = jpegtest::DecodeWithLibjpeg(testpaths::ReadFile(path), &components);
  // Confirms that the file really has a single component. A colour file with grey content could
  // pass the checks below without using the greyscale path.
  ASSERT_EQ(components, 1);
  CDibImage image;
  image.LoadJpegIjg(path.c_str());
  ASSERT_EQ(image.m_nWidth, 227);
  ASSERT_EQ(image.m_nHeight, 149);
  for (LONG y = 0; y < image.m_nHeight; ++y) {
    // Rows are stepped by m_nRowBytes and not by 3 * width, because they are padded to a multiple
    // of four: 227 pixels take 681 bytes and the row takes 684.
    const BYTE* row = image.m_pBits + static_cast<std::size_t>(y) * image.m_nRowBytes;
    for (LONG x = 0; x < image.m_nWidth; ++x) {
      // ASSERT stops at the first wrong pixel; EXPECT could report each of the 33,823 pixels.
      ASSERT_EQ(row[3 * x], row[3 * x + 1]) << x << "," << y;
      ASSERT_EQ(row[3 * x], row[3 * x + 2]) << x << "," << y;
    }
  }
  EXPECT_EQ(jpegtest::MaxAbsDifference(jpegtest::FromHolder(image), oracle), 0);
}

TEST_F(JpegIjgTest, AdobeCmykJpegOpensInItsColours) {
  REQUIRE_CORPUS();
  if (!jpegtest::CanReadPng()) GTEST_SKIP() << "built without Qt: no PNG references";
  CDibImage image;
  image.LoadJpegIjg(testpaths::Corpus("jpeg/jpeg-decoder/mozilla/jpg-cmyk-1.jpg").c_str());
  EXPECT_TRUE(m_host.Boxes().empty());
  const RgbPicture reference =
      jpegtest::ReadPng(testpaths::ReadFile(testpaths::Corpus("jpeg/jpeg-decoder/mozilla/jpg-cmyk-1.png")));
  ASSERT_EQ(reference.width, 32);
  const RgbPicture held = jpegtest::FromHolder(image);
  // A floor and not equality, which leaves room for rounding when CMYK is turned into RGB. 50 dB
  // corresponds to a root mean square error of about 0.8 of a level out of 255.
  jpegtest::ExpectPsnrAtLeast(held, reference, 50.0, "ijg_cmyk");
}

TEST_F(JpegIjgTest, EightBitBmpSavesAsJpegAndTheHeldImageStaysAsItWas) {
  // A 256-colour picture whose colour table is not grey: index i is (i, 255 - i, i / 2).
  const int width = 40, height = 30;
  CDibImage image;
  ASSERT_NO_FATAL_FAILURE(HoldPal8(image, width, height));
  // Copies the whole block: header, colour table and pixels. Saving has to produce 24-bit rows
  // from the 8-bit ones, and the comparison at the end shows that this did not touch the held
  // image.
  const std::vector<BYTE> before(image.m_pDib, image.m_pDib + image.m_dwDibSize);
  const RgbPicture original = jpegtest::FromHolder(image);

  const std::string path = Path("pal8.jpg");
  image.SaveJpegIjg(path.c_str(), 90);
  EXPECT_TRUE(m_host.Boxes().empty());
  const RgbPicture saved = jpegtest::DecodeWithLibjpeg(testpaths::ReadFile(path));
  jpegtest::ExpectPsnrAtLeast(saved, original, 44.0, "ijg_pal8_q90");
  EXPECT_EQ(std::vector<BYTE>(image.m_pDib, image.m_pDib + image.m_dwDibSize), before);
  EXPECT_EQ(image.m_nColors, 256);
}

TEST_F(JpegIjgTest, EveryQualityWritesABaselineFile) {
  const RgbPicture picture = Smooth(17, 9);
  std::vector<BYTE> rgb(picture.rgb.begin(), picture.rgb.end());
  // The low qualities matter most. They scale the quantisation steps far up, and steps above 255
  // do not fit a baseline table, so the library would write another frame type (SOF1) unless the
  // steps are limited to 255.
  for (int quality = 1; quality <= 100; ++quality) {
    SCOPED_TRACE(quality);
    const std::string path = Path("q.jpg");
    ASSERT_TRUE(JpegFile::WriteRgb(path.c_str(), rgb.data(), 17, 9, quality));
    const std::vector<int> markers = jpegtest::MarkersBeforeScan(testpaths::ReadFile(path));
    int frames = 0;
    for (int code : markers) {
      // Accepts every kind of frame header, so a file of another type fails on its code and not
      // merely on the count of frames.
      if (marker::IsSof(code)) {
        EXPECT_EQ(code, 0xC0);
        ++frames;
      }
    }
    EXPECT_EQ(frames, 1);
  }
}

TEST_F(JpegIjgTest, StreamLargerThanTheFirstGuessIsWrittenWhole) {
  // Grey binary noise at quality 100 codes to more than the stream buffer starts with, so the
  // buffer grows while the library writes.
  const RgbPicture noise = jpegtest::Draw(256, 256, [](int x, int y) {
    // Mixes the pixel's position into a repeatable pseudo-random value, so each run codes the same
    // picture. The cast comes before the multiplication because unsigned overflow simply wraps.
    std::uint32_t h = static_cast<std::uint32_t>(x * 256 + y) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    // The lowest bit picks white or black. With equal channels there is no colour detail to lose,
    // which is why a floor as high as 60 dB can be asked for below.
    return h & 1 ? 0xFFFFFFu : 0u;
  });
  const std::vector<BYTE> rgb(noise.rgb.begin(), noise.rgb.end());
  const std::string path = Path("noise.jpg");
  ASSERT_TRUE(JpegFile::WriteRgb(path.c_str(), rgb.data(), 256, 256, 100));
  const std::string file = testpaths::ReadFile(path);
  EXPECT_GT(file.size(), 65536u);  // the first guess for this size is 64 KiB
  const RgbPicture decoded = jpegtest::DecodeWithLibjpeg(file);
  ASSERT_EQ(decoded.width, 256);
  jpegtest::ExpectPsnrAtLeast(decoded, noise, 60.0, "ijg_noise_q100");  // measured 63.5 dB
  // The last two bytes must be the end-of-image marker, so the end of the stream reached the file
  // after the buffer had grown.
  const std::string tail = file.substr(file.size() - 2);
  EXPECT_EQ(tail, "\xFF\xD9");
}

// --- Row helpers ---

TEST(JpegFileRows, FlipRowsReversesRowsAndLeavesTheMiddleOfAnOddCount) {
  // One row has nothing to exchange, two have no middle row, and three and five keep theirs. With
  // three rows, row 0 ends up with 20 to 26 and row 1 still holds 10 to 16.
  for (UINT rows : {1u, 2u, 3u, 5u}) {
    SCOPED_TRACE(rows);
    std::vector<BYTE> buffer;
    for (UINT r = 0; r < rows; ++r)
      for (int i = 0; i < 7; ++i) buffer.push_back(static_cast<BYTE>(r * 10 + i));
    // The second argument is the length of a row in bytes, not in pixels, so 7 is allowed here and
    // callers with RGB rows pass 3 * width.
    ASSERT_TRUE(JpegFile::FlipRows(buffer.data(), 7, rows));
    for (UINT r = 0; r < rows; ++r)
      for (int i = 0; i < 7; ++i) EXPECT_EQ(buffer[r * 7 + i], (rows - 1 - r) * 10 + i);
  }
  EXPECT_FALSE(JpegFile::FlipRows(nullptr, 7, 3));
}

TEST(JpegFileRows, SwapRedBlueExchangesTheOuterBytesOfEveryPixel) {
  std::vector<BYTE> buffer = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Two by two pixels fill exactly 12 bytes: the rows are packed, with no padding between them.
  ASSERT_TRUE(JpegFile::SwapRedBlue(buffer.data(), 2, 2));
  EXPECT_EQ(buffer, (std::vector<BYTE>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
  EXPECT_FALSE(JpegFile::SwapRedBlue(nullptr, 2, 2));
}

TEST(JpegFileRows, StoreRowsPlaceRgbGreyAndCmykPixelsAtTheirRow) {
  std::vector<BYTE> buffer(2 * 2 * 3, 0);
  const JSAMPLE rgb[6] = {10, 20, 30, 40, 50, 60};
  // The last argument is the row to fill. Row 1 of a picture two pixels wide starts at byte 1 * 2
  // * 3 = 6, and row 0 stays untouched.
  JpegFile::StoreRgbRow(rgb, 2, buffer.data(), 1);
  EXPECT_EQ(std::vector<BYTE>(buffer.begin() + 6, buffer.end()), (std::vector<BYTE>{10, 20, 30, 40, 50, 60}));
  const JSAMPLE grey[2] = {7, 200};
  JpegFile::StoreGrayRow(grey, 2, buffer.data(), 0);
  EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + 6), (std::vector<BYTE>{7, 7, 7, 200, 200, 200}));
  // Inverted CMYK: 255 is no ink. No ink at all is white; full black ink is black whatever C, M, Y.
  const JSAMPLE cmyk[8] = {255, 255, 255, 255, 255, 0, 128, 0};
  // Fills row 0 again, over the grey pixels. The second pixel is (255, 0, 128, 0): its last
  // sample, black, is 0 and so full ink, which makes all three bytes 0 although C has no ink.
  JpegFile::StoreCmykRow(cmyk, 2, buffer.data(), 0);
  EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + 6), (std::vector<BYTE>{255, 255, 255, 0, 0, 0}));
}

}  // namespace

// --- The held rows are filled and read in place: the same pixels and bytes as the packed path ---

namespace {

// What LoadJpegIjg held before it let the library write the rows: ReadRgb's packed top-down
// RGB, red and blue swapped, flipped and copied into padded rows.
std::vector<BYTE> HeldRowsThroughThePackedPath(const std::string& path, UINT& width, UINT& height) {
  // Takes ownership of the returned array and frees it with delete[]. A null result becomes an
  // empty vector, which the calling test refuses, so two failed reads cannot pass as equal.
  std::unique_ptr<BYTE[]> rgb(JpegFile::ReadRgb(path.c_str(), &width, &height));
  if (!rgb) return {};
  JpegFile::SwapRedBlue(rgb.get(), width, height);
  JpegFile::FlipRows(rgb.get(), 3 * width, height);
  const std::size_t stride = CDibImage::Stride24(static_cast<LONG>(width));
  // The rows start as zeros because the later comparison includes the padding. A picture 33 pixels
  // wide uses 99 bytes of each 100-byte row, and the last byte must be 0 in the held image too.
  std::vector<BYTE> rows(stride * height, 0);
  // The source advances by packed rows and the target by padded ones. Widening y to size_t first
  // keeps the offsets from being computed in 32 bits.
  for (UINT y = 0; y < height; ++y) std::memcpy(&rows[y * stride], &rgb[std::size_t{y} * width * 3], 3u * width);
  return rows;
}

// Everything from the first pixel byte to the end of the block, padding included. m_dwDibSize
// counts from m_pDib, not from m_pBits, hence the two different base pointers.
std::vector<BYTE> HeldRows(const CDibImage& image) {
  return std::vector<BYTE>(image.m_pBits, image.m_pDib + image.m_dwDibSize);
}

}  // namespace

TEST_F(JpegIjgTest, LoadHoldsExactlyThePixelsOfThePackedRgbPath) {
  REQUIRE_CORPUS();
  // Colour 4:2:0 and 4:4:4, grey, CMYK, progressive, restarts, odd and tiny sizes, and a cut file.
  for (const char* name :
       {"jpeg/pillow/hopper.jpg", "jpeg/pillow/hopper_gray.jpg", "jpeg/jpeg-decoder/mozilla/jpg-cmyk-1.jpg",
        "jpeg/jpeg-decoder/mozilla/jpg-progressive.jpg", "jpeg/jpeg-decoder/mozilla/jpg-size-1x1.jpg",
        "jpeg/jpeg-decoder/mozilla/jpg-size-33x33.jpg", "jpeg/jpeg-decoder/restarts.jpg", "jpeg/jpeg-decoder/rgb.jpg",
        "jpeg/libjxl/flower_small.q85_444_non_interleaved.jpg", "jpeg-bad/wuffs/peacock.default.truncated.jpeg"}) {
    SCOPED_TRACE(name);
    const std::string path = testpaths::Corpus(name);
    UINT width = 0, height = 0;
    const std::vector<BYTE> want = HeldRowsThroughThePackedPath(path, width, height);
    ASSERT_FALSE(want.empty());
    m_host.ClearBoxes();
    CDibImage image;
    image.LoadJpegIjg(path.c_str());
    ASSERT_EQ(image.m_nWidth, static_cast<LONG>(width));
    ASSERT_EQ(image.m_nHeight, static_cast<LONG>(height));
    EXPECT_EQ(image.m_nRowBytes, static_cast<LONG>(CDibImage::Stride24(image.m_nWidth)));
    // EXPECT_TRUE on the comparison, so that a failure does not print two whole pixel buffers.
    EXPECT_TRUE(HeldRows(image) == want);
  }
}

TEST_F(JpegIjgTest, SaveWritesExactlyTheBytesOfThePackedRgbPath) {
  struct Case {
    const char* what;
    std::string bmp;
    int quality;
  } cases[] = {
      {"24-bit, odd width", jpegtest::Bmp24File(Quadrants(37, 21)), 75},
      {"24-bit, quality 100", jpegtest::Bmp24File(Smooth(64, 48)), 100},
      {"24-bit, quality 1", jpegtest::Bmp24File(Smooth(19, 33)), 1},
      {"8-bit", jpegtest::Pal8File(23, 17), 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = Path("source.bmp");
    testpaths::WriteFile(source, c.bmp);
    CDibImage image;
    ASSERT_TRUE(image.LoadBmp(source.c_str()));
    // The old road: 24-bit rows packed, flipped and swapped into top-down RGB.
    std::unique_ptr<BYTE[]> scratch;
    // The rows may lie in scratch, so scratch is declared outside the call and has to live as long
    // as rows is read.
    const BYTE* rows = image.Rows24(scratch);
    ASSERT_NE(rows, nullptr);
    const UINT width = static_cast<UINT>(image.m_nWidth), height = static_cast<UINT>(image.m_nHeight);
    const std::size_t stride = CDibImage::Stride24(image.m_nWidth);
    std::vector<BYTE> rgb(std::size_t{width} * height * 3);
    // Drops the padding: at a width of 37, 111 bytes are copied out of each 112-byte row.
    for (UINT y = 0; y < height; ++y) std::memcpy(&rgb[std::size_t{y} * width * 3], rows + y * stride, 3u * width);
    ASSERT_TRUE(JpegFile::FlipRows(rgb.data(), 3 * width, height));
    ASSERT_TRUE(JpegFile::SwapRedBlue(rgb.data(), width, height));
    const std::string want = Path("want.jpg"), have = Path("have.jpg");
    ASSERT_TRUE(JpegFile::WriteRgb(want.c_str(), rgb.data(), width, height, c.quality));
    // The save reads the held rows in place, so the block is copied first and compared afterwards
    // to show that no swap or flip was left behind in it.
    const std::vector<BYTE> before(image.m_pDib, image.m_pDib + image.m_dwDibSize);
    m_host.ClearBoxes();
    image.SaveJpegIjg(have.c_str(), c.quality);
    EXPECT_TRUE(m_host.Boxes().empty()) << testing::PrintToString(m_host.BoxTexts());
    // Byte equality is a fair demand because both files come from the same library with the same
    // quality. It fails if even one sample or setting differs between the two paths.
    EXPECT_TRUE(testpaths::ReadFile(have) == testpaths::ReadFile(want));
    EXPECT_TRUE(std::vector<BYTE>(image.m_pDib, image.m_pDib + image.m_dwDibSize) == before);
  }
}

// --- Cut inputs: what the library warned about is kept for the document ---

TEST_F(JpegIjgTest, PrematureEndAndMarkersInsideTheScanMarkTheInputCut) {
  const RgbPicture picture = Smooth(64, 64);
  const std::vector<BYTE> rgb(picture.rgb.begin(), picture.rgb.end());
  const std::string made = Path("whole.jpg");
  ASSERT_TRUE(JpegFile::WriteRgb(made.c_str(), rgb.data(), 64, 64, 90));
  const std::string bytes = testpaths::ReadFile(made);
  const std::size_t sos = bytes.find("\xFF\xDA");
  ASSERT_NE(sos, std::string::npos);
  // Finds the first coded byte behind the scan header. The two length bytes have the high byte
  // first and count themselves but not the marker: with three components the length is 12, so the
  // data starts at sos + 14. The casts keep a byte above 127 from turning negative where char is
  // signed.
  const std::size_t scan =
      sos + 2 + ((static_cast<unsigned char>(bytes[sos + 2]) << 8) | static_cast<unsigned char>(bytes[sos + 3]));
  const std::string eoi = "\xFF\xD9";
  // An appended end marker makes a file look finished, so in the last two cases the cut has to be
  // noticed from the scan data that is absent, not from the file ending early.
  const struct {
    const char* what;
    std::string file;
    bool cut;
  } cases[] = {
      {"whole", bytes, false},
      {"cut in the scan", bytes.substr(0, scan + (bytes.size() - scan) / 2), true},
      {"cut in the scan, EOI appended", bytes.substr(0, scan + (bytes.size() - scan) / 2) + eoi, true},
      {"SOS followed by EOI", bytes.substr(0, scan) + eoi, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("cut.jpg");
    testpaths::WriteFile(path, c.file);
    CJpgDoc doc;
    const int saved = g_nJpegLib;
    g_nJpegLib = JPEGLIB_IJG;
    doc.OnOpenDocument(path.c_str());
    // Restored by hand right after the call and before the ASSERT below, whose early return would
    // otherwise leave the changed library choice to later tests.
    g_nJpegLib = saved;
    // The headers are whole in all four cases, so even a scan without any data opens at its full
    // width.
    ASSERT_EQ(doc.m_image.m_nWidth, 64);
    EXPECT_EQ(doc.IsInputCut(), c.cut);
    // A later load of a whole file clears the mark.
    doc.m_image.LoadJpegIjg(made.c_str());
    // The second load goes straight to the holder and not through OnOpenDocument, so the
    // document's answer has to follow the latest load of its image.
    EXPECT_FALSE(doc.IsInputCut());
  }
}
