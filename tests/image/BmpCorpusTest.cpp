// Real BMP files: the BMP Suite (good, questionable, bad) and files from other projects' test
// data. Converted forms must show the same pixels as their plain twins; damaged files must be
// refused or read without touching memory outside the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "common/TestPaths.h"
#include "image/BmpConvert.h"
#include "image/DibImage.h"
#include "platform/headless/RecordingDC.h"
#include "tests/image/BmpTestSupport.h"

namespace {

namespace fs = std::filesystem;
using testpaths::Corpus;
using testpaths::ReadFile;

std::string Name(const std::string& path) { return fs::path(path).filename().string(); }

BmpForm FormOf(const std::string& path) {
  const std::string file = ReadFile(path);
  if (file.size() < 14 || file[0] != 'B' || file[1] != 'M') return BmpForm::Refused;
  return ReadDibBlock(reinterpret_cast<const BYTE*>(file.data()) + 14, static_cast<DWORD>(file.size() - 14),
                      bmptest::Get32(file, 10))
      .form;
}

const char* FormName(BmpForm form) {
  switch (form) {
    case BmpForm::Held:
      return "held";
    case BmpForm::Converted:
      return "converted";
    case BmpForm::Refused:
      return "refused";
  }
  return "?";
}

// Everything a loaded image must survive: drawing, 24-bit rows, and a save that reads back as
// the same held block.
void ExerciseLoaded(CDibImage& image, const std::string& scratch) {
  CRecordingDC dc;
  EXPECT_TRUE(image.Draw(&dc, 0, 0));
  EXPECT_TRUE(image.PreparePalette(&dc));
  std::unique_ptr<BYTE[]> rows;
  EXPECT_NE(image.Rows24(rows), nullptr);
  const std::string out = scratch + "/resaved.bmp";
  ASSERT_TRUE(image.SaveBmp(out.c_str()));
  EXPECT_EQ(FormOf(out), BmpForm::Held);
  CDibImage again;
  ASSERT_TRUE(again.LoadBmp(out.c_str()));
  EXPECT_EQ(again.m_dwDibSize, image.m_dwDibSize);
  EXPECT_EQ(0, std::memcmp(again.m_pDib, image.m_pDib, image.m_dwDibSize));
}

struct Twin {
  const char* file;
  const char* twin;
  int tolerance;  // largest channel difference allowed
};

void ExpectTwins(const std::vector<Twin>& twins) {
  for (const Twin& t : twins) {
    SCOPED_TRACE(std::string(t.file) + " vs " + t.twin);
    CDibImage a, b;
    ASSERT_TRUE(a.LoadBmp(Corpus(t.file).c_str()));
    ASSERT_TRUE(b.LoadBmp(Corpus(t.twin).c_str()));
    EXPECT_EQ(a.m_nWidth, b.m_nWidth);
    EXPECT_EQ(a.m_nHeight, b.m_nHeight);
    EXPECT_LE(bmptest::MaxDifference(bmptest::Pixels(a), bmptest::Pixels(b)), t.tolerance);
  }
}

TEST(BmpSuite, EveryGoodFileLoadsAndSurvivesASave) {
  REQUIRE_CORPUS();
  const auto files = testpaths::CorpusFiles("bmp/good");
  ASSERT_EQ(files.size(), 27u);
  for (const std::string& path : files) {
    SCOPED_TRACE(Name(path));
    CDibImage image;
    ASSERT_TRUE(image.LoadBmp(path.c_str()));
    EXPECT_GT(image.m_nWidth, 0);
    EXPECT_GT(image.m_nHeight, 0);
    ExerciseLoaded(image, testpaths::ScratchDir());
  }
}

TEST(BmpSuite, ConvertedGoodFilesShowTheirPlainTwinsPixels) {
  REQUIRE_CORPUS();
  ExpectTwins({
      {"bmp/good/pal4rle.bmp", "bmp/good/pal4.bmp", 0},
      {"bmp/good/pal8rle.bmp", "bmp/good/pal8.bmp", 0},
      {"bmp/good/pal8topdown.bmp", "bmp/good/pal8.bmp", 0},
      {"bmp/good/pal8v4.bmp", "bmp/good/pal8.bmp", 0},
      {"bmp/good/pal8v5.bmp", "bmp/good/pal8.bmp", 0},
      {"bmp/good/pal8os2.bmp", "bmp/good/pal8.bmp", 0},
      {"bmp/good/pal8-0.bmp", "bmp/good/pal8.bmp", 0},
      {"bmp/good/rgb16bfdef.bmp", "bmp/good/rgb16.bmp", 0},
      {"bmp/good/rgb16-565pal.bmp", "bmp/good/rgb16-565.bmp", 0},
      {"bmp/good/rgb24pal.bmp", "bmp/good/rgb24.bmp", 0},
      {"bmp/good/rgb32.bmp", "bmp/good/rgb24.bmp", 0},
      {"bmp/good/rgb32bf.bmp", "bmp/good/rgb24.bmp", 0},
      {"bmp/good/rgb32bfdef.bmp", "bmp/good/rgb24.bmp", 0},
      // 5 bits per channel keep the 8-bit picture within the step of 255/31.
      {"bmp/good/rgb16.bmp", "bmp/good/rgb24.bmp", 4},
      {"bmp/good/rgb16-565.bmp", "bmp/good/rgb24.bmp", 4},
  });
}

TEST(BmpSuite, QuestionableVariantsThatHaveTwins) {
  REQUIRE_CORPUS();
  ExpectTwins({
      {"bmp/questionable/pal8offs.bmp", "bmp/good/pal8.bmp", 0},
      {"bmp/questionable/pal8os2v2.bmp", "bmp/good/pal8.bmp", 0},
      {"bmp/questionable/pal8os2v2-16.bmp", "bmp/good/pal8.bmp", 0},
      {"bmp/questionable/pal8os2v2-40sz.bmp", "bmp/good/pal8.bmp", 0},
      {"bmp/questionable/pal8os2v2-sz.bmp", "bmp/good/pal8.bmp", 0},
      {"bmp/questionable/pal8os2sp.bmp", "bmp/good/pal8.bmp", 0},
      {"bmp/questionable/pal8os2-sz.bmp", "bmp/good/pal8.bmp", 0},
      {"bmp/questionable/pal8os2-hs.bmp", "bmp/good/pal8.bmp", 0},
      {"bmp/questionable/rgb16faketrns.bmp", "bmp/good/rgb16.bmp", 0},
      {"bmp/questionable/rgb24largepal.bmp", "bmp/good/rgb24.bmp", 0},
      {"bmp/questionable/rgb24lprof.bmp", "bmp/good/rgb24.bmp", 0},
      {"bmp/questionable/rgb24prof.bmp", "bmp/good/rgb24.bmp", 0},
      {"bmp/questionable/rgb32-xbgr.bmp", "bmp/good/rgb24.bmp", 0},
      {"bmp/questionable/rgb32h52.bmp", "bmp/good/rgb24.bmp", 0},
      {"bmp/questionable/rgb32fakealpha.bmp", "bmp/good/rgb24.bmp", 0},
      // 10 and 11 bits per channel scale back to within one step of the 8-bit originals.
      {"bmp/questionable/rgb32-111110.bmp", "bmp/good/rgb24.bmp", 1},
      {"bmp/questionable/rgb32-7187.bmp", "bmp/good/rgb24.bmp", 1},
      {"bmp/pillow/rgb32bf-abgr.bmp", "bmp/good/rgb24.bmp", 0},
  });
}

TEST(BmpSuite, BadFilesAreRefusedOrReadSafely) {
  REQUIRE_CORPUS();
  // These describe what cannot be: a depth, header size or palette that doesn't exist, a
  // negative width, rows beyond the file, RLE stored top-down, masks overlapping nonsense.
  const std::set<std::string> mustRefuse = {
      "badbitcount.bmp", "badheadersize.bmp", "badpalettesize.bmp", "badwidth.bmp",   "reallybig.bmp",
      "rletopdown.bmp",  "shortfile.bmp",     "l2rgb_read.bmp",     "mmap_error.bmp", "issue982.bmp"};
  std::vector<std::string> files = testpaths::CorpusFiles("bmp/bad");
  const auto other = testpaths::CorpusFiles("bmp/bad-other");
  files.insert(files.end(), other.begin(), other.end());
  ASSERT_EQ(files.size(), 24u);
  for (const std::string& path : files) {
    SCOPED_TRACE(Name(path));
    CDibImage image;
    const BOOL loaded = image.LoadBmp(path.c_str());
    if (mustRefuse.count(Name(path))) {
      EXPECT_FALSE(loaded);
      EXPECT_FALSE(image.HasImage());
    }
    if (loaded) ExerciseLoaded(image, testpaths::ScratchDir());
  }
}

TEST(BmpSuite, QuestionableFilesNeverCrash) {
  REQUIRE_CORPUS();
  const auto files = testpaths::CorpusFiles("bmp/questionable");
  ASSERT_EQ(files.size(), 43u);
  // Forms we do not read: embedded JPEG and PNG, OS/2 Huffman and RLE24, 64 bits per pixel, and a
  // palette larger than 8 bits can index.
  const std::set<std::string> refused = {"rgb24jpeg.bmp",  "rgb24png.bmp", "pal1huffmsb.bmp",
                                         "rgb24rle24.bmp", "rgba64.bmp",   "pal8oversizepal.bmp"};
  for (const std::string& path : files) {
    SCOPED_TRACE(Name(path));
    CDibImage image;
    const BOOL loaded = image.LoadBmp(path.c_str());
    EXPECT_EQ(loaded, !refused.count(Name(path)));
    if (loaded) ExerciseLoaded(image, testpaths::ScratchDir());
  }
}

TEST(BmpCorpus, FilesFromOtherProjectsLoad) {
  REQUIRE_CORPUS();
  for (const char* folder : {"bmp/libjpeg-turbo", "bmp/openjpeg", "bmp/pillow", "bmp/wuffs", "photo-bmp"}) {
    for (const std::string& path : testpaths::CorpusFiles(folder)) {
      if (fs::path(path).extension() != ".bmp") continue;
      SCOPED_TRACE(path);
      CDibImage image;
      ASSERT_TRUE(image.LoadBmp(path.c_str()));
      ExerciseLoaded(image, testpaths::ScratchDir());
    }
  }
  // ImageMagick's photographs in the held 24-bit form are taken byte for byte.
  const std::string kodim = Corpus("photo-bmp/kodim01.bmp");
  CDibImage image;
  ASSERT_TRUE(image.LoadBmp(kodim.c_str()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.m_pDib), image.m_dwDibSize), ReadFile(kodim).substr(14));
}

// Every header byte and a spread of later bytes set to four values, and every length the file
// can be cut to: the reader may refuse or convert, but reads nothing outside the block (the
// copy is exactly as large as the block, so the sanitizer build sees any stray read).
TEST(BmpCorpus, MutatedAndCutFilesAreReadSafely) {
  REQUIRE_CORPUS();
  int converted = 0, refused = 0;
  auto read = [&](const std::string& dib, DWORD offBits) {
    std::unique_ptr<BYTE[]> copy(new BYTE[dib.size()]);
    std::memcpy(copy.get(), dib.data(), dib.size());
    BmpReadResult result = ReadDibBlock(copy.get(), static_cast<DWORD>(dib.size()), offBits);
    if (result.form == BmpForm::Converted) {
      ++converted;
      const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(result.block.get());
      EXPECT_EQ(header->biSize, 40u);
      EXPECT_EQ(header->biCompression, BI_RGB);
    } else if (result.form == BmpForm::Refused) {
      ++refused;
    }
  };
  for (const char* name :
       {"bmp/good/pal8rle.bmp", "bmp/good/pal4rle.bmp", "bmp/good/pal8v5.bmp", "bmp/good/pal8os2.bmp",
        "bmp/good/rgb16-565.bmp", "bmp/good/rgb32bf.bmp", "bmp/pillow/hopper_rle8_grayscale.bmp"}) {
    // Rows are data only; in RLE files they are commands as well, so those are mutated throughout.
    const bool rle = std::string(name).find("rle") != std::string::npos;
    SCOPED_TRACE(name);
    const std::string file = ReadFile(Corpus(name));
    ASSERT_GT(file.size(), 14u);
    const DWORD offBits = bmptest::Get32(file, 10);
    const std::string dib = file.substr(14);
    constexpr std::size_t kDimensions = 4;  // the width and height follow the header's size field
    for (std::size_t at = 0; at < (rle ? dib.size() : std::min<std::size_t>(dib.size(), 200)); at += at < 160 ? 1 : 7) {
      // Width and height are mutated apart, below: most values there make legitimate images of
      // gigabytes, which are slow to build, not unsafe.
      if (at >= kDimensions && at < kDimensions + 8) continue;
      for (unsigned value : {0x00u, 0x7Fu, 0x80u, 0xFFu}) {
        std::string mutated = dib;
        mutated[at] = static_cast<char>(value);
        read(mutated, offBits);
      }
    }
    for (std::size_t length = 0; length < dib.size(); length += length < 200 ? 1 : 13)
      read(dib.substr(0, length), offBits);
    // Dimensions: zero, negative, one, a little more than the file holds, and beyond 32 bits.
    const bool core = bmptest::Get32(dib, 0) == 12;
    const std::pair<std::uint32_t, std::uint32_t> dimensions[] = {
        {0, 64},           {127, 0},           {1, 1},
        {200, 65},         {0x7FFFFFFF, 65},   {0x80000000, 64},
        {0xFFFFFFFF, 64},  {127, 0x7FFFFFFF},  {127, 0x80000000},
        {127, 0xFFFFFFC0}, {0x20000, 0x20000}, {0x100000, 1}};
    for (const auto& [width, height] : dimensions) {
      std::string mutated = dib;
      if (core) {
        bmptest::Put16(mutated, 4, width & 0xFFFF);
        bmptest::Put16(mutated, 6, height & 0xFFFF);
      } else {
        bmptest::Put32(mutated, 4, width);
        bmptest::Put32(mutated, 8, height);
      }
      read(mutated, offBits);
    }
    for (DWORD off : {0u, 14u, 54u, offBits + 1, offBits - 1, 0xFFFFFFFFu}) read(dib, off);
  }
  EXPECT_GT(converted, 0);
  EXPECT_GT(refused, 0);
}

TEST(BmpCorpus, LoadedConvertedOrRefusedTable) {
  REQUIRE_CORPUS();
  std::cout << std::left << std::setw(44) << "file" << std::setw(11) << "form"
            << "held as\n";
  int counts[3] = {0, 0, 0};
  for (const std::string& path : testpaths::CorpusFiles("bmp")) {
    if (fs::path(path).extension() != ".bmp") continue;
    const BmpForm form = FormOf(path);
    ++counts[static_cast<int>(form)];
    CDibImage image;
    const BOOL loaded = image.LoadBmp(path.c_str());
    EXPECT_EQ(loaded, form != BmpForm::Refused) << path;
    std::cout << std::setw(44) << fs::relative(path, Corpus("bmp")).string() << std::setw(11) << FormName(form);
    if (loaded) std::cout << image.m_pInfo->biBitCount << " bits, " << image.m_nColors << " colours";
    std::cout << "\n";
  }
  std::cout << counts[0] << " held, " << counts[1] << " converted, " << counts[2] << " refused\n";
}

}  // namespace
