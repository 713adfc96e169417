// The image holder: BMP reading and writing in the held form, the colour-count rule, palettes,
// refusals, conversion of other BMP variants, drawing and the temporary path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/TestPaths.h"
#include "image/BmpConvert.h"
#include "image/DibImage.h"
#include "platform/File.h"
#include "platform/ModulePath.h"
#include "platform/Palette.h"
#include "platform/headless/RecordingDC.h"
#include "tests/image/BmpTestSupport.h"

namespace {

using bmptest::Get16;
using bmptest::Get32;
using bmptest::HeldBmp;
using bmptest::Put16;
using bmptest::Put32;
using testpaths::FileExists;
using testpaths::ReadFile;
using testpaths::WriteFile;

// Counts the direct entries of dir, subfolders included. The saving tests use it to notice a
// temporary file that was left behind.
int FilesIn(const std::string& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Writes contents to a new file in dir and loads it.
BOOL LoadBytes(CDibImage& image, const std::string& dir, const std::string& contents,
               const std::string& name = "in.bmp") {
  // Loads under the default name overwrite one another's file, so a test that loads several images
  // still leaves a single in.bmp in the directory.
  const std::string path = dir + "/" + name;
  WriteFile(path, contents);
  return image.LoadBmp(path.c_str());
}

// Returns an owned copy of the header, colour table and rows, so the bytes can still be compared
// after the holder has changed or released its block.
std::string Block(const CDibImage& image) {
  return std::string(reinterpret_cast<const char*>(image.m_pDib), image.m_dwDibSize);
}

// ---------------------------------------------------------------------------------------------
// Held form: byte for byte in, byte for byte out, header words recomposed.

struct HeldCase {
  int bits;
  std::uint32_t clrUsed;
  int width;
  int height;
  int colors;         // expected m_nColors
  std::uint32_t off;  // expected bfOffBits on writing
};

// The fixture holds no state. It exists so that TEST_P can run its body once for each HeldCase in
// the list below.
class HeldRoundTrip : public testing::TestWithParam<HeldCase> {};

TEST_P(HeldRoundTrip, KeepsTheBlockAndRecomposesOnlyTheFileHeader) {
  const HeldCase c = GetParam();
  HeldBmp spec;
  spec.bits = c.bits;
  spec.clrUsed = c.clrUsed;
  spec.width = c.width;
  spec.height = c.height;
  // Build puts junk into bfSize and both reserved words. The checks on the written file can
  // therefore tell recomputed words from copied ones.
  const std::string file = spec.Build();
  const std::string dir = testpaths::ScratchDir();

  CDibImage image;
  ASSERT_TRUE(LoadBytes(image, dir, file));
  EXPECT_EQ(image.m_nWidth, c.width);
  EXPECT_EQ(image.m_nHeight, c.height);
  EXPECT_EQ(image.m_nColors, c.colors);
  // The held block is the whole file without its 14-byte file header. For 5 x 3 at 24 bits the row
  // stride is 16, so the file has 54 + 48 = 102 bytes and the block 88.
  EXPECT_EQ(image.m_dwDibSize, file.size() - 14);
  // Header, colours and rows live in one allocation. These three pointers must point into m_pDib
  // at fixed distances and own nothing themselves.
  EXPECT_EQ(static_cast<void*>(image.m_pInfo), static_cast<void*>(image.m_pDib));
  EXPECT_EQ(reinterpret_cast<BYTE*>(image.m_pColors), image.m_pDib + 40);
  EXPECT_EQ(image.m_pBits, image.m_pDib + 40 + 4 * c.colors);
  EXPECT_EQ(Block(image), file.substr(14));
  EXPECT_EQ(image.m_palette.GetSafeHandle() != nullptr, c.colors > 0);

  const std::string out = dir + "/out.bmp";
  // Saving goes to a second name, so the comparison cannot pass by reading back the input file.
  ASSERT_TRUE(image.SaveBmp(out.c_str()));
  const std::string written = ReadFile(out);
  ASSERT_EQ(written.size(), file.size());
  EXPECT_EQ(written.substr(0, 2), "BM");
  EXPECT_EQ(Get32(written, 2), file.size());  // bfSize
  EXPECT_EQ(Get16(written, 6), 0u);           // bfReserved1
  EXPECT_EQ(Get16(written, 8), 0u);           // bfReserved2
  EXPECT_EQ(Get32(written, 10), c.off);       // bfOffBits
  EXPECT_EQ(written.substr(14), file.substr(14));
}

// The last number is 14 + 40 + 4 * colors: 2 colours give 62, 16 give 118, 20 give 134 and 256
// give 1078. The 24-bit case with biClrUsed 9 shows that the field adds no table above 8 bits, so
// its rows stay at 54.
INSTANTIATE_TEST_SUITE_P(EveryHeldDepth, HeldRoundTrip,
                         testing::Values(HeldCase{1, 0, 13, 5, 2, 62}, HeldCase{4, 0, 7, 4, 16, 118},
                                         HeldCase{8, 0, 5, 3, 256, 1078}, HeldCase{8, 20, 5, 3, 20, 134},
                                         HeldCase{16, 0, 7, 3, 0, 54}, HeldCase{24, 0, 5, 3, 0, 54},
                                         HeldCase{24, 9, 5, 3, 0, 54}, HeldCase{32, 0, 3, 2, 0, 54}),
                         [](const testing::TestParamInfo<HeldCase>& info) {
                           // Test names must be unique within the suite and may hold only letters,
                           // digits and underscores here. Depth alone would clash for the two
                           // 8-bit and two 24-bit cases, so biClrUsed is part of the name, and a
                           // new case must not repeat both values.
                           return std::to_string(info.param.bits) + "bit_clrUsed" + std::to_string(info.param.clrUsed);
                         });

TEST(DibImage, ColourCountRule) {
  struct Case {
    int bits;
    std::uint32_t clrUsed;
    int colors;
  };
  // Up to 8 bits a biClrUsed of zero means the full table, so 4 bits give 16 colours, and another
  // value is the count itself, so 4 bits with 5 give 5. Above 8 bits the count is 0 whatever the
  // field says, as with 32 bits and 300.
  const Case cases[] = {{1, 0, 2},   {1, 1, 1},     {4, 0, 16}, {4, 5, 5},  {8, 0, 256},
                        {8, 20, 20}, {8, 256, 256}, {16, 3, 0}, {24, 7, 0}, {32, 300, 0}};
  const std::string dir = testpaths::ScratchDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, biClrUsed " << c.clrUsed);
    HeldBmp spec;
    spec.bits = c.bits;
    spec.clrUsed = c.clrUsed;
    spec.tableEntries = c.colors;  // a >8-bit file with biClrUsed set still has its rows at 54
    CDibImage image;
    ASSERT_TRUE(LoadBytes(image, dir, spec.Build()));
    EXPECT_EQ(image.m_nColors, c.colors);
    // The rows start right behind the table: 20 colours put them at 40 + 80 = 120 in the block.
    EXPECT_EQ(image.m_pBits - image.m_pDib, 40 + 4 * c.colors);
    if (c.colors == 0) {
      EXPECT_EQ(image.m_palette.GetSafeHandle(), nullptr);
    } else {
      ASSERT_NE(image.m_palette.GetSafeHandle(), nullptr);
      EXPECT_EQ(image.m_palette.GetSafeHandle()->entries.size(), static_cast<std::size_t>(c.colors));
    }
  }
}

TEST(DibImage, PaletteIsBuiltReplacedAndReleased) {
  const std::string dir = testpaths::ScratchDir();
  // The counts are compared with this starting value, so palettes that were alive before the test
  // do not disturb it.
  const int baseline = LivePaletteCount();
  {
    CDibImage image;
    HeldBmp pal8;
    pal8.bits = 8;
    ASSERT_TRUE(LoadBytes(image, dir, pal8.Build()));
    EXPECT_EQ(LivePaletteCount(), baseline + 1);
    // This handle is good only until the next load, which releases it, so its entries are examined
    // here and not later.
    HPALETTE first = image.m_palette.GetSafeHandle();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->entries.size(), 256u);
    // RGBQUAD stores blue first and PALETTEENTRY red first, so a plain memory copy would swap the
    // two. Build gives each entry different channels, for example blue 188, green 44 and red 155
    // at index 100, which makes such a swap visible.
    for (int i : {0, 1, 100, 255}) {
      EXPECT_EQ(first->entries[i].peRed, image.m_pColors[i].rgbRed);
      EXPECT_EQ(first->entries[i].peGreen, image.m_pColors[i].rgbGreen);
      EXPECT_EQ(first->entries[i].peBlue, image.m_pColors[i].rgbBlue);
      EXPECT_EQ(first->entries[i].peFlags, 0);
    }

    HeldBmp pal4;
    pal4.bits = 4;
    ASSERT_TRUE(LoadBytes(image, dir, pal4.Build()));
    EXPECT_EQ(LivePaletteCount(), baseline + 1);  // the first handle went
    ASSERT_NE(image.m_palette.GetSafeHandle(), nullptr);
    EXPECT_EQ(image.m_palette.GetSafeHandle()->entries.size(), 16u);

    // A default HeldBmp has 24 bits and so no colours. Loading it must drop the old palette
    // without making a new one.
    HeldBmp rgb;
    ASSERT_TRUE(LoadBytes(image, dir, rgb.Build()));
    EXPECT_EQ(image.m_palette.GetSafeHandle(), nullptr);
    EXPECT_EQ(LivePaletteCount(), baseline);

    // Going from no palette back to one checks that the released state can be filled again.
    ASSERT_TRUE(LoadBytes(image, dir, pal8.Build()));
    EXPECT_EQ(LivePaletteCount(), baseline + 1);
  }
  EXPECT_EQ(LivePaletteCount(), baseline);  // the holder's death releases it
}

// ---------------------------------------------------------------------------------------------
// Refusals leave the held image exactly as it was.

struct Snapshot {
  // The pointer and the handle are kept as plain values for comparison and are not owned. Only
  // block is a copy of the contents.
  BYTE* dib;
  DWORD size;
  LONG width, height;
  int colors;
  HPALETTE palette;
  std::string block;
  explicit Snapshot(const CDibImage& i)
      : dib(i.m_pDib),
        size(i.m_dwDibSize),
        width(i.m_nWidth),
        height(i.m_nHeight),
        colors(i.m_nColors),
        palette(i.m_palette.GetSafeHandle()),
        block(Block(i)) {}
  // An equal m_pDib shows that the block was not replaced, and equal bytes show that it was not
  // written to. Either check alone would let the other kind of damage through.
  void ExpectSame(const CDibImage& i) const {
    EXPECT_EQ(i.m_pDib, dib);
    EXPECT_EQ(i.m_dwDibSize, size);
    EXPECT_EQ(i.m_nWidth, width);
    EXPECT_EQ(i.m_nHeight, height);
    EXPECT_EQ(i.m_nColors, colors);
    EXPECT_EQ(i.m_palette.GetSafeHandle(), palette);
    EXPECT_EQ(Block(i), block);
  }
};

TEST(DibImage, RefusalsKeepThePreviousImage) {
  HeldBmp base;
  base.bits = 8;
  base.clrUsed = 4;
  base.width = 6;
  base.height = 4;
  // Six one-byte pixels pad to a stride of 8, so four rows take 32 bytes and the whole file 102.
  // The edits below rely on these sizes: a cut at 54 + 10 leaves 10 of the 16 table bytes.
  const std::string good = base.Build();  // table at 54, rows at 70, 32 bytes of rows
  using Edit = std::function<void(std::string&)>;
  // The edits use offsets into the whole file: 14 is the header size, 18 the width, 22 the height,
  // 28 the bit count, 30 the compression and 46 biClrUsed. Each starts from the valid file, so the
  // named change is what causes the refusal. A height of -2^31 is listed because its positive
  // value does not fit a signed 32-bit integer.
  const std::vector<std::pair<std::string, Edit>> cases = {
      {"signature BA", [](std::string& f) { f[1] = 'A'; }},
      {"signature bm",
       [](std::string& f) {
         f[0] = 'b';
         f[1] = 'm';
       }},
      {"empty file", [](std::string& f) { f.clear(); }},
      {"13 bytes", [](std::string& f) { f.resize(13); }},
      {"file header only", [](std::string& f) { f.resize(14); }},
      {"header cut", [](std::string& f) { f.resize(14 + 30); }},
      {"colour table cut", [](std::string& f) { f.resize(54 + 10); }},
      {"rows one byte short", [](std::string& f) { f.pop_back(); }},
      {"width 0", [](std::string& f) { Put32(f, 18, 0); }},
      {"height 0", [](std::string& f) { Put32(f, 22, 0); }},
      {"negative width", [](std::string& f) { Put32(f, 18, static_cast<std::uint32_t>(-6)); }},
      {"more colours than 8 bits allow", [](std::string& f) { Put32(f, 46, 257); }},
      {"huge colour count", [](std::string& f) { Put32(f, 46, 0x12345678); }},
      {"header size 0", [](std::string& f) { Put32(f, 14, 0); }},
      {"header size 41", [](std::string& f) { Put32(f, 14, 41); }},
      {"header size 66", [](std::string& f) { Put32(f, 14, 66); }},
      {"header size beyond the file", [](std::string& f) { Put32(f, 14, 124); }},
      {"BI_JPEG", [](std::string& f) { Put32(f, 30, 4); }},
      {"unknown compression", [](std::string& f) { Put32(f, 30, 11); }},
      {"RLE4 on 8 bits", [](std::string& f) { Put32(f, 30, BI_RLE4); }},
      {"bit fields on 8 bits", [](std::string& f) { Put32(f, 30, BI_BITFIELDS); }},
      {"0 bits", [](std::string& f) { Put16(f, 28, 0); }},
      {"3 bits", [](std::string& f) { Put16(f, 28, 3); }},
      {"64 bits", [](std::string& f) { Put16(f, 28, 64); }},
      {"30000 bits", [](std::string& f) { Put16(f, 28, 30000); }},
      {"really big",
       [](std::string& f) {
         // At 8 bits this asks for 6,000,000,000,000 bytes of rows, far more than a 32-bit size
         // can express.
         Put32(f, 18, 3000000);
         Put32(f, 22, 2000000);
       }},
      {"top-down RLE",
       [](std::string& f) {
         Put32(f, 30, BI_RLE8);
         Put32(f, 22, static_cast<std::uint32_t>(-4));
       }},
      {"RLE too big for 32 bits",
       [](std::string& f) {
         // The length of RLE data does not tell how large the decoded picture is, so the size has
         // to be judged from the header. Here it is 10,000,000,000 bytes, above the 32-bit limit
         // of 4,294,967,295.
         Put32(f, 30, BI_RLE8);
         Put32(f, 18, 100000);
         Put32(f, 22, 100000);
       }},
      {"height of -2^31", [](std::string& f) { Put32(f, 22, 0x80000000u); }},
  };

  const std::string dir = testpaths::ScratchDir();
  // Both starting states matter: an empty holder must stay empty, and a filled one must keep its
  // picture.
  for (bool startEmpty : {true, false}) {
    for (const auto& [name, edit] : cases) {
      SCOPED_TRACE(name);
      CDibImage image;
      HeldBmp previous;
      // The earlier image is 5 x 3 with 2 colours, while the refused file is based on 6 x 4 with 4
      // colours. A field taken over before the refusal would therefore show up in the snapshot.
      previous.bits = 1;
      if (!startEmpty) {
        ASSERT_TRUE(LoadBytes(image, dir, previous.Build(), "previous.bmp"));
      }
      const Snapshot before(image);
      // A fresh copy for each case keeps the edits from adding up.
      std::string file = good;
      edit(file);
      EXPECT_FALSE(LoadBytes(image, dir, file));
      before.ExpectSame(image);
      if (startEmpty) {
        EXPECT_FALSE(image.HasImage());
      }
    }
  }
}

TEST(DibImage, UnreadablePathsAreRefused) {
  const std::string dir = testpaths::ScratchDir();
  CDibImage image;
  ASSERT_TRUE(LoadBytes(image, dir, HeldBmp{}.Build()));
  const Snapshot before(image);
  EXPECT_FALSE(image.LoadBmp((dir + "/missing.bmp").c_str()));
  // On Linux a directory can be opened for reading although reading from it fails, so this reaches
  // a different failure from the missing file.
  EXPECT_FALSE(image.LoadBmp(dir.c_str()));
  EXPECT_FALSE(image.LoadBmp(""));
  before.ExpectSame(image);
}

// Every cut of a small file short of its rows is refused; extra bytes behind the rows are kept.
TEST(DibImage, TruncatedFilesAreRefusedAtEveryLength) {
  HeldBmp spec;
  spec.bits = 1;
  spec.width = 9;
  spec.height = 3;
  const std::string file = spec.Build();
  const std::string dir = testpaths::ScratchDir();
  // Nine 1-bit pixels pad to 4 bytes a row, so the file has 54 + 8 + 12 = 74 bytes and the loop
  // tries lengths 0 to 73. That covers cuts in both headers, in the table and in the rows.
  for (std::size_t length = 0; length < file.size(); ++length) {
    CDibImage image;
    EXPECT_FALSE(LoadBytes(image, dir, file.substr(0, length))) << "length " << length;
    EXPECT_FALSE(image.HasImage());
  }
  CDibImage image;
  // The block size follows the file's length and not the size worked out from the header, so
  // m_dwDibSize includes the four extra bytes.
  ASSERT_TRUE(LoadBytes(image, dir, file + "tail"));
  EXPECT_EQ(Block(image), file.substr(14) + "tail");
}

// ---------------------------------------------------------------------------------------------
// Other BMP variants are rewritten into the held form.

// A BMP whose information header is `header` (its biSize included), followed by `rest`.
std::string BmpWith(const std::string& header, const std::string& rest, std::uint32_t offBits = 0) {
  std::string f(14, '\0');
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, static_cast<std::uint32_t>(14 + header.size() + rest.size()));
  // Without an explicit offset, bfOffBits points right behind the information header, even when
  // rest begins with a colour table or masks. Such an offset is short of the rows, and the loader
  // then uses the computed position. Pass offBits where a gap or an exact offset matters.
  Put32(f, 10, offBits ? offBits : static_cast<std::uint32_t>(14 + header.size()));
  return f + header + rest;
}

std::string InfoHeader(std::uint32_t size, std::int32_t width, std::int32_t height, unsigned bits,
                       std::uint32_t compression, std::uint32_t clrUsed = 0) {
  // The string starts zeroed, so fields not set here, such as biSizeImage, read as 0. The size
  // must be at least 36 because biClrUsed is written at offset 32.
  std::string h(size, '\0');
  Put32(h, 0, size);
  Put32(h, 4, static_cast<std::uint32_t>(width));
  Put32(h, 8, static_cast<std::uint32_t>(height));
  Put16(h, 12, 1);
  Put16(h, 14, bits);
  Put32(h, 16, compression);
  Put32(h, 32, clrUsed);
  return h;
}

// Builds binary data one byte at a time. A string literal passed to std::string would end at its
// first zero byte, and these files are full of zeros.
std::string Bytes(std::initializer_list<unsigned> bytes) {
  std::string s;
  for (unsigned b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

std::string Table(int entries) {
  std::string t;
  // Entry i is blue 10 * i, green 20 + i, red 200, so entry 2 is 20, 22, 200, 0. The entries
  // differ, which makes a shifted or reordered table noticeable.
  for (int i = 0; i < entries; ++i) t += Bytes({static_cast<unsigned>(10 * i), static_cast<unsigned>(20 + i), 200, 0});
  return t;
}

// Takes everything from m_pBits to the end of the block, row padding included, with the bottom row
// first.
std::string Rows(const CDibImage& image) {
  return std::string(reinterpret_cast<const char*>(image.m_pBits),
                     image.m_dwDibSize - static_cast<DWORD>(image.m_pBits - image.m_pDib));
}

// Loads file, expects a converted 40-byte BI_RGB block of the given depth, and checks that the
// block written by SaveBmp is read back as it is.
void ExpectConverted(CDibImage& image, const std::string& file, unsigned bits, int colors) {
  const std::string dir = testpaths::ScratchDir();
  // LoadBmp tells only success or failure, so the reader is called directly to see that the file
  // was really converted and not held as it came. It takes the data behind the 14-byte file
  // header, with bfOffBits passed separately.
  BmpReadResult form = ReadDibBlock(reinterpret_cast<const BYTE*>(file.data()) + 14,
                                    static_cast<DWORD>(file.size() - 14), Get32(file, 10));
  EXPECT_EQ(form.form, BmpForm::Converted);
  // ASSERT_TRUE returns from the function it stands in, which is why this helper must return void.
  // On failure it ends the helper and not the calling test.
  ASSERT_TRUE(LoadBytes(image, dir, file));
  EXPECT_EQ(image.m_pInfo->biSize, 40u);
  EXPECT_EQ(image.m_pInfo->biCompression, BI_RGB);
  EXPECT_EQ(image.m_pInfo->biBitCount, bits);
  EXPECT_GT(image.m_pInfo->biHeight, 0);
  EXPECT_EQ(image.m_nColors, colors);
  // A converted block has exactly this size, with no gap or trailing bytes. For 4 x 3 at 8 bits
  // with 4 colours it is 40 + 16 + 12 = 68.
  EXPECT_EQ(image.m_dwDibSize,
            40 + 4 * colors +
                bmptest::Stride(image.m_nWidth, static_cast<int>(bits)) * static_cast<std::uint32_t>(image.m_nHeight));

  const std::string out = dir + "/converted.bmp";
  ASSERT_TRUE(image.SaveBmp(out.c_str()));
  const std::string saved = ReadFile(out);
  EXPECT_EQ(Get32(saved, 10), 54u + 4 * colors);
  BmpReadResult again = ReadDibBlock(reinterpret_cast<const BYTE*>(saved.data()) + 14,
                                     static_cast<DWORD>(saved.size() - 14), Get32(saved, 10));
  EXPECT_EQ(again.form, BmpForm::Held);
  // A second holder loads the saved file and must end up with the same bytes, so converting
  // happens once and further round trips change nothing.
  CDibImage reread;
  ASSERT_TRUE(reread.LoadBmp(out.c_str()));
  EXPECT_EQ(Block(reread), Block(image));
}

TEST(BmpConversion, TopDownRowsAreTurnedBottomUp) {
  // 2 x 3, 24 bits: rows of 8 bytes, top row first in the file.
  const std::string top = Bytes({1, 1, 1, 2, 2, 2, 0, 0});
  const std::string mid = Bytes({3, 3, 3, 4, 4, 4, 0, 0});
  const std::string bottom = Bytes({5, 5, 5, 6, 6, 6, 0, 0});
  CDibImage image;
  ExpectConverted(image, BmpWith(InfoHeader(40, 2, -3, 24, BI_RGB), top + mid + bottom), 24, 0);
  EXPECT_EQ(image.m_nHeight, 3);
  // Whole rows change places, while the bytes within each row, its two padding bytes included,
  // keep their order.
  EXPECT_EQ(Rows(image), bottom + mid + top);
}

TEST(BmpConversion, GapBeforeTheRowsIsDropped) {
  const std::string table = Table(2);
  const std::string rows = Bytes({0x80, 0, 0, 0, 0x40, 0, 0, 0});  // 1 bit, 2 x 2
  CDibImage image;
  // The table ends at 14 + 40 + 8 = 62 and the eight bytes of text push the rows to 70. An offset
  // beyond the table and inside the file is what marks a real gap.
  ExpectConverted(image, BmpWith(InfoHeader(40, 2, 2, 1, BI_RGB), table + "junk-gap" + rows, 14 + 40 + 8 + 8), 1, 2);
  EXPECT_EQ(Rows(image), rows);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.m_pColors), 8), table);
}

TEST(BmpConversion, OffsetThatIsNotAGapIsIgnored) {
  // bfOffBits short of the table's end, zero, or past the end of the file: the rows are where
  // the held form puts them and the file is kept as it is.
  HeldBmp spec;
  spec.bits = 8;
  spec.clrUsed = 3;
  // With three colours the table ends at 66 and the file at 90. The value 65 is one byte short of
  // the end, the nearest miss, and 1000000 lies past the file.
  for (std::uint32_t off : {0u, 20u, 54u, 65u, 1000000u}) {
    SCOPED_TRACE(off);
    spec.offBits = off;
    const std::string file = spec.Build();
    const std::string dir = testpaths::ScratchDir();
    CDibImage image;
    ASSERT_TRUE(LoadBytes(image, dir, file));
    EXPECT_EQ(Block(image), file.substr(14));
  }
}

TEST(BmpConversion, V4AndV5HeadersBecomeTheShortHeader) {
  // The colour table follows the long header in the file, so with 108 bytes it starts at 108 in
  // the input block and must move to 40 in the converted one.
  for (std::uint32_t size : {52u, 56u, 108u, 124u}) {
    SCOPED_TRACE(size);
    std::string header = InfoHeader(size, 2, 2, 8, BI_RGB, 3);
    Put32(header, 24, 3780);  // biXPelsPerMeter survives
    const std::string table = Table(3);
    // Two pixels and two padding bytes make each 4-byte row. The indices stay as they are, since
    // only the header gets shorter.
    const std::string rows = Bytes({0, 1, 0, 0, 2, 1, 0, 0});
    CDibImage image;
    ExpectConverted(image, BmpWith(header, table + rows), 8, 3);
    EXPECT_EQ(image.m_pInfo->biXPelsPerMeter, 3780);
    EXPECT_EQ(image.m_pInfo->biClrUsed, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.m_pColors), 12), table);
    EXPECT_EQ(Rows(image), rows);
    ASSERT_NE(image.m_palette.GetSafeHandle(), nullptr);
    EXPECT_EQ(image.m_palette.GetSafeHandle()->entries.size(), 3u);
  }
}

TEST(BmpConversion, BitFieldsAreDecodedThroughTheirMasks) {
  // 16 bits 5-6-5: red, green, blue, white.
  std::string rows565 = Bytes({0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF});
  // The masks are little-endian 32-bit words in the order red, green, blue: 0xF800, 0x07E0 and
  // 0x001F. Behind a 40-byte header they take 12 bytes between header and pixels.
  const std::string masks565 = Bytes({0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0});
  CDibImage image;
  ExpectConverted(image, BmpWith(InfoHeader(40, 4, 1, 16, BI_BITFIELDS), masks565 + rows565), 24, 0);
  // Full 5-bit and 6-bit channels widen to 255, and the output order is blue, green, red, so the
  // first pixel 0xF800 becomes 0, 0, 255. Four pixels make 12 bytes, which needs no padding.
  EXPECT_EQ(Rows(image), Bytes({0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}));

  // The 5-5-5 masks are the held 16-bit form: the pixels stay as they are.
  const std::string masks555 = Bytes({0, 0x7C, 0, 0, 0xE0, 0x03, 0, 0, 0x1F, 0, 0, 0});
  ExpectConverted(image, BmpWith(InfoHeader(40, 4, 1, 16, BI_BITFIELDS), masks555 + rows565), 16, 0);
  EXPECT_EQ(Rows(image), rows565);

  // 32 bits with the masks in a V5 header, red in the low byte and alpha in the high one.
  std::string v5 = InfoHeader(124, 2, 1, 32, BI_BITFIELDS);
  // In the long header the masks sit at offsets 40 to 55 within the header itself, so the pixels
  // follow it directly with no separate mask bytes.
  Put32(v5, 40, 0x000000FF);
  Put32(v5, 44, 0x0000FF00);
  Put32(v5, 48, 0x00FF0000);
  Put32(v5, 52, 0xFF000000);
  ExpectConverted(image, BmpWith(v5, Bytes({10, 20, 30, 40, 50, 60, 70, 80})), 32, 0);
  // The first pixel has red 10, green 20, blue 30 and alpha 40. The held order is blue, green, red
  // and then the fourth byte, hence 30, 20, 10, 40.
  EXPECT_EQ(Rows(image), Bytes({30, 20, 10, 40, 70, 60, 50, 80}));

  // Refused: a mask with a hole, overlapping masks, bits above 16 on 16 bits, bit fields on 24.
  const std::string dir = testpaths::ScratchDir();
  // In order: 0x1D is binary 11101 with bit 1 missing, 0x0FE0 shares bit 11 with the red mask
  // 0xF800, and 0x1F800 uses bit 16, which a 16-bit pixel does not have.
  for (const std::string& masks : {Bytes({0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1D, 0, 0, 0}),
                                   Bytes({0, 0xF8, 0, 0, 0xE0, 0x0F, 0, 0, 0x1F, 0, 0, 0}),
                                   Bytes({0, 0xF8, 1, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0})}) {
    EXPECT_FALSE(LoadBytes(image, dir, BmpWith(InfoHeader(40, 4, 1, 16, BI_BITFIELDS), masks + rows565)));
  }
  EXPECT_FALSE(LoadBytes(image, dir, BmpWith(InfoHeader(40, 1, 1, 24, BI_BITFIELDS), masks565 + Bytes({1, 2, 3, 0}))));
  // Masks cut off by the end of the file.
  EXPECT_FALSE(LoadBytes(image, dir, BmpWith(InfoHeader(40, 1, 1, 16, BI_BITFIELDS), Bytes({0, 0xF8, 0, 0}))));
}

TEST(BmpConversion, Rle8IsExpanded) {
  // 4 x 3, 4 colours. Bottom row: a run of three 1s, end of line. Middle: absolute 2 3 1 (padded),
  // a run of one 2, end of line. Top: delta right by 2, a run of two 3s, end of bitmap.
  const std::string data = Bytes({3, 1, 0, 0, 0, 3, 2, 3, 1, 0, 1, 2, 0, 0, 0, 2, 2, 0, 2, 3, 0, 1});
  CDibImage image;
  ExpectConverted(image, BmpWith(InfoHeader(40, 4, 3, 8, BI_RLE8, 4), Table(4) + data), 8, 4);
  // The bottom row's fourth pixel and the two skipped by the delta are never written and come out
  // as index 0. Four 8-bit pixels fill a row exactly, so there is no padding here.
  EXPECT_EQ(Rows(image), Bytes({1, 1, 1, 0, 2, 3, 1, 2, 0, 0, 3, 3}));
}

TEST(BmpConversion, Rle4IsExpanded) {
  // 5 x 2: a run of 1 2 1 2 1, end of line, absolute 3 4 5, end of bitmap.
  const std::string data = Bytes({5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1});
  CDibImage image;
  // Six colours are declared because the highest index in the data is 5.
  ExpectConverted(image, BmpWith(InfoHeader(40, 5, 2, 4, BI_RLE4, 6), Table(6) + data), 4, 6);
  // Five 4-bit pixels take two and a half bytes and pad to 4. The run repeats the two halves of
  // 0x12 in turn, which gives 0x12, 0x12, 0x10, and the unused low half of the last byte is 0.
  EXPECT_EQ(Rows(image), Bytes({0x12, 0x12, 0x10, 0, 0x34, 0x50, 0, 0}));
}

TEST(BmpConversion, DamagedRleIsReadSafely) {
  // Runs past the row's end are clipped, deltas past the image and data that stops mid-escape end
  // the picture; pixels never written stay index 0.
  struct Case {
    const char* name;
    std::string data;
    // The eight expected bytes are two rows of four, with the bottom row first.
    std::string rows;
  };
  // In the second case the six literal pixels keep 1 2 3 1 and lose the last two. The jump by 200
  // ends decoding, so the later run of 2 is not drawn. In the cut absolute run, the two pixels
  // that are present stay on the upper row. Three line ends in a two-row image leave the final run
  // outside it.
  const std::vector<Case> cases = {
      {"run past the row", Bytes({9, 1, 0, 1}), Bytes({1, 1, 1, 1, 0, 0, 0, 0})},
      {"absolute past the row", Bytes({0, 6, 1, 2, 3, 1, 2, 3, 0, 1}), Bytes({1, 2, 3, 1, 0, 0, 0, 0})},
      {"delta past the image", Bytes({1, 1, 0, 2, 200, 200, 1, 2}), Bytes({1, 0, 0, 0, 0, 0, 0, 0})},
      {"cut inside a delta", Bytes({2, 3, 0, 2, 1}), Bytes({3, 3, 0, 0, 0, 0, 0, 0})},
      {"cut inside an absolute run", Bytes({0, 0, 0, 5, 2, 2}), Bytes({0, 0, 0, 0, 2, 2, 0, 0})},
      {"no end of bitmap", Bytes({4, 2, 0, 0, 4, 3}), Bytes({2, 2, 2, 2, 3, 3, 3, 3})},
      {"no data at all", "", Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
      {"lines past the top", Bytes({0, 0, 0, 0, 0, 0, 4, 1}), Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDibImage image;
    // Broken RLE data still gives a loaded image, unlike uncompressed rows that are too short,
    // which are refused.
    ExpectConverted(image, BmpWith(InfoHeader(40, 4, 2, 8, BI_RLE8, 4), Table(4) + c.data), 8, 4);
    EXPECT_EQ(Rows(image), c.rows);
  }
}

TEST(BmpConversion, Os2CoreHeaderAndTwoBitPixels) {
  // OS/2 1.x: 12-byte header, colour triples; 3 x 2 at 1 bit.
  std::string core(12, '\0');
  // This header stores width, height, planes and bit count as 16-bit words at offsets 4, 6, 8 and
  // 10, so InfoHeader cannot build it.
  Put32(core, 0, 12);
  Put16(core, 4, 3);
  Put16(core, 6, 2);
  Put16(core, 8, 1);
  Put16(core, 10, 1);
  const std::string triples = Bytes({1, 2, 3, 4, 5, 6});
  const std::string rows = Bytes({0xA0, 0, 0, 0, 0x40, 0, 0, 0});
  CDibImage image;
  // The offset is 14 + 12 + 6 = 32, exactly behind two three-byte colours. Counting four bytes a
  // colour would place the rows two bytes too far.
  ExpectConverted(image, BmpWith(core, triples + rows, 14 + 12 + 6), 1, 2);
  EXPECT_EQ(image.m_nWidth, 3);
  // Each blue, green, red triple gains a zero fourth byte, so the table grows from 6 to 8 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.m_pColors), 8), Bytes({1, 2, 3, 0, 4, 5, 6, 0}));
  EXPECT_EQ(Rows(image), rows);

  // 2 bits per pixel become 4: 5 x 1 with indices 3 2 1 0 3.
  ExpectConverted(image, BmpWith(InfoHeader(40, 5, 1, 2, BI_RGB, 4), Table(4) + Bytes({0xE4, 0xC0, 0, 0})), 4, 4);
  // 0xE4 is binary 11 10 01 00, the indices 3 2 1 0, and the top bits of 0xC0 give the last 3. At
  // four bits each they pack into 0x32, 0x10, 0x30, and one padding byte completes the row.
  EXPECT_EQ(Rows(image), Bytes({0x32, 0x10, 0x30, 0}));
}

TEST(BmpConversion, OversizedBlocksAreRefusedBeforeAllocating) {
  // An RLE bitmap promising more than 32 bits' worth of rows from a few bytes of data.
  const std::string dir = testpaths::ScratchDir();
  CDibImage image;
  // The rows need 70000 * 70000 = 4,900,000,000 bytes. Kept in 32 bits the product would wrap to
  // 605,032,704, which looks like a possible size, so the check needs wider arithmetic.
  EXPECT_FALSE(LoadBytes(image, dir, BmpWith(InfoHeader(40, 70000, 70000, 8, BI_RLE8, 1), Table(1) + Bytes({0, 1}))));
  EXPECT_FALSE(image.HasImage());
}

// ---------------------------------------------------------------------------------------------
// Saving.

TEST(DibImage, SaveOnAnEmptyHolderCreatesNothing) {
  const std::string dir = testpaths::ScratchDir();
  CDibImage image;
  EXPECT_FALSE(image.SaveBmp((dir + "/out.bmp").c_str()));
  // The count also covers a temporary file, so the refusal has to come before anything is created.
  EXPECT_EQ(FilesIn(dir), 0);
}

TEST(DibImage, SaveToAnUncreatableFileFails) {
  const std::string dir = testpaths::ScratchDir();
  CDibImage image;
  ASSERT_TRUE(LoadBytes(image, dir, HeldBmp{}.Build()));
  // Saving does not create missing parent folders.
  EXPECT_FALSE(image.SaveBmp((dir + "/no/such/folder/out.bmp").c_str()));
  EXPECT_FALSE(image.SaveBmp(dir.c_str()));
}

struct FaultAt : FileFaultInjector {
  // With the largest offset as the default no write is refused, so a fresh FaultAt does nothing
  // until a test sets one of its two fields.
  std::uint64_t writeOffset = UINT64_MAX;
  bool failCommit = false;
  // Returning an errno value makes the write fail with it, and 0 lets it go ahead. A write is
  // refused by where it starts, so with 14 a write that begins at 0 still succeeds.
  int BeforeWrite(const std::string&, std::uint64_t offset, std::size_t) override {
    return offset >= writeOffset ? ENOSPC : 0;
  }
  int BeforeCommit(const std::string&) override { return failCommit ? EIO : 0; }
};

TEST(DibImage, FailedSaveKeepsTheOldFile) {
  const std::string dir = testpaths::ScratchDir();
  CDibImage image;
  ASSERT_TRUE(LoadBytes(image, dir, HeldBmp{}.Build()));
  const std::string target = dir + "/target.bmp";
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    WriteFile(target, "the old picture");
    // A new injector in each round keeps one variant's fault from carrying over into the next.
    FaultAt faults;
    if (variant == 0) faults.writeOffset = 14;  // the header went out, the block did not
    if (variant == 1) faults.writeOffset = 0;
    if (variant == 2) faults.failCommit = true;
    {
      // The inner scope removes the injector before the results are read, and before the final
      // save below, which has to succeed.
      ScopedFileFaultInjector installed(faults);
      EXPECT_FALSE(image.SaveBmp(target.c_str()));
    }
    EXPECT_EQ(ReadFile(target), "the old picture");
    EXPECT_EQ(FilesIn(dir), 2);  // in.bmp and the target: no temporary file left behind
  }
  // The failed attempts must not have harmed the held image: the same holder can still write it in
  // full.
  ASSERT_TRUE(image.SaveBmp(target.c_str()));
  EXPECT_EQ(ReadFile(target).substr(14), Block(image));
}

TEST(DibImage, SaveKeepsTheTargetsPermissions) {
  const std::string dir = testpaths::ScratchDir();
  CDibImage image;
  ASSERT_TRUE(LoadBytes(image, dir, HeldBmp{}.Build()));
  const std::string target = dir + "/target.bmp";
  WriteFile(target, "old");
  // 0640 differs both from the 0600 that mkstemp gives and from the 0644 that is common for new
  // files, so a replacement file with default permissions would be caught.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(image.SaveBmp(target.c_str()));
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mask strips the file type from st_mode and leaves the permission bits with setuid, setgid
  // and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// ---------------------------------------------------------------------------------------------
// Drawing and palettes.

TEST(DibImage, DrawNeedsAnImage) {
  CDibImage image;
  CRecordingDC dc;
  EXPECT_FALSE(image.Draw(&dc, 0, 0));
  EXPECT_FALSE(image.PreparePalette(&dc));
  // Both calls must refuse before they touch the device context.
  EXPECT_TRUE(dc.calls.empty());
}

TEST(DibImage, DrawAtNaturalSizeAndStretched) {
  HeldBmp spec;
  spec.width = 7;
  spec.height = 4;
  spec.bits = 8;
  const std::string dir = testpaths::ScratchDir();
  CDibImage image;
  ASSERT_TRUE(LoadBytes(image, dir, spec.Build()));
  CRecordingDC dc;
  // A width or height of -1 stands for the image's own, and each is handled separately: in the
  // third call -1 and 9 give 7 wide and 9 high.
  EXPECT_TRUE(image.Draw(&dc, 0, 0, -1, -1));
  EXPECT_TRUE(image.Draw(&dc, 5, 6, 70, 20));
  EXPECT_TRUE(image.Draw(&dc, 1, 2, -1, 9));
  ASSERT_EQ(dc.stretches.size(), 3u);
  const int expected[3][4] = {{0, 0, 7, 4}, {5, 6, 70, 20}, {1, 2, 7, 9}};
  for (int i = 0; i < 3; ++i) {
    const auto& s = dc.stretches[i];
    EXPECT_EQ(s.xDest, expected[i][0]);
    EXPECT_EQ(s.yDest, expected[i][1]);
    EXPECT_EQ(s.destWidth, expected[i][2]);
    EXPECT_EQ(s.destHeight, expected[i][3]);
    EXPECT_EQ(s.xSrc, 0);
    EXPECT_EQ(s.ySrc, 0);
    EXPECT_EQ(s.srcWidth, 7);
    EXPECT_EQ(s.srcHeight, 4);
    // The device context gets the held rows and header themselves and not a copy.
    EXPECT_EQ(s.bits, image.m_pBits);
    EXPECT_EQ(static_cast<const void*>(s.info), static_cast<const void*>(image.m_pInfo));
    EXPECT_EQ(s.usage, DIB_RGB_COLORS);
    EXPECT_EQ(s.rop, SRCCOPY);
  }
  // The image has 8 bits and a palette, yet Draw neither selects nor realises it. That is the job
  // of PreparePalette.
  EXPECT_EQ(dc.calls, (std::vector<std::string>{"stretch", "stretch", "stretch"}));
}

TEST(DibImage, PreparePaletteRealisesAndRestoresTheSelection) {
  const std::string dir = testpaths::ScratchDir();
  CDibImage image;
  ASSERT_TRUE(LoadBytes(image, dir, HeldBmp{}.Build()));  // 24 bits: nothing to realise
  CRecordingDC dc;
  EXPECT_TRUE(image.PreparePalette(&dc));
  EXPECT_TRUE(dc.calls.empty());

  HeldBmp pal;
  pal.bits = 4;
  ASSERT_TRUE(LoadBytes(image, dir, pal.Build()));
  // This palette is never filled, because only its address is needed to see that the selection
  // comes back.
  CPalette earlier;
  dc.SelectPalette(&earlier, TRUE);
  // Forgets the selection made just above, so the lists hold only what PreparePalette does.
  dc.calls.clear();
  dc.selections.clear();
  EXPECT_TRUE(image.PreparePalette(&dc));
  EXPECT_EQ(dc.calls, (std::vector<std::string>{"select", "realize", "select"}));
  ASSERT_EQ(dc.selections.size(), 2u);
  EXPECT_EQ(dc.selections[0].first, &image.m_palette);
  EXPECT_EQ(dc.selections[0].second, FALSE);
  // The earlier palette has to be put back before returning. Otherwise the context would go on
  // pointing at m_palette, which a later load or the holder's end releases.
  EXPECT_EQ(dc.selections[1].first, &earlier);
  EXPECT_EQ(dc.selections[1].second, FALSE);
  ASSERT_EQ(dc.realized.size(), 1u);
  EXPECT_EQ(dc.realized[0], image.m_palette.GetSafeHandle());
  EXPECT_EQ(dc.GetSelectedPalette(), &earlier);
}

// ---------------------------------------------------------------------------------------------
// 24-bit rows for the encoders, and the blocks other loaders build.

TEST(DibImage, Rows24ConvertsEveryHeldDepthAndLeavesTheImage) {
  const std::string dir = testpaths::ScratchDir();
  // 3 x 1 images whose pixels are blue (10,20,30), (40,50,60), (200,100,0) in BGR order.
  std::string table = Bytes({10, 20, 30, 0, 40, 50, 60, 0, 200, 100, 0, 0});
  // Nine bytes without the row padding, which is why only the first nine bytes of a row are
  // compared below.
  const std::string expected = Bytes({10, 20, 30, 40, 50, 60, 200, 100, 0});
  struct Case {
    unsigned bits;
    int colors;
    std::string rows;
    std::string want;
  };
  // The 1-bit byte 0x40 holds the indices 0 1 0, and the 4-bit bytes 0x01 0x20 hold 0 1 2. The
  // 16-bit words 0x001F, 0x03E0 and 0x7C00 are full blue, green and red, widened from 31 to 255.
  // At 32 bits the fourth byte of each pixel is dropped.
  const std::vector<Case> cases = {
      {1, 2, Bytes({0x40, 0, 0, 0}), Bytes({10, 20, 30, 40, 50, 60, 10, 20, 30})},
      {4, 3, Bytes({0x01, 0x20, 0, 0}), expected},
      {8, 3, Bytes({0, 1, 2, 0}), expected},
      {8, 2, Bytes({0, 1, 2, 0}), Bytes({10, 20, 30, 40, 50, 60, 0, 0, 0})},  // index past the table: black
      {16, 0, Bytes({0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0, 0}), Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255})},
      {24, 0, expected + Bytes({0, 0, 0}), expected},
      {32, 0, Bytes({10, 20, 30, 9, 40, 50, 60, 9, 200, 100, 0, 9}), expected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    CDibImage image;
    const std::string file = BmpWith(InfoHeader(40, 3, 1, c.bits, BI_RGB, static_cast<std::uint32_t>(c.colors)),
                                     table.substr(0, 4 * static_cast<std::size_t>(c.colors)) + c.rows);
    ASSERT_TRUE(LoadBytes(image, dir, file));
    const std::string before = Block(image);
    // The returned rows may lie in this buffer, so it has to outlive every use of them.
    std::unique_ptr<BYTE[]> scratch;
    const BYTE* rows = image.Rows24(scratch);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rows), 9), c.want);
    if (c.bits == 24) {
      // Rows that already have 24 bits are returned in place, so the pointer is then valid only
      // while the image keeps its block.
      EXPECT_EQ(rows, image.m_pBits);
    }
    EXPECT_EQ(Block(image), before);
  }
  CDibImage empty;
  std::unique_ptr<BYTE[]> scratch;
  EXPECT_EQ(empty.Rows24(scratch), nullptr);
}

TEST(DibImage, NewDib24BuildsTheHeaderOfDecodedImages) {
  // A start value other than 0 or an expected size shows that the call really writes it.
  DWORD size = 1;
  auto block = CDibImage::NewDib24(5, 3, &size);
  ASSERT_NE(block, nullptr);
  // Five pixels take 15 bytes and pad to a stride of 16, so three rows add 48 to the header's 40.
  EXPECT_EQ(size, 40u + 16 * 3);
  EXPECT_EQ(CDibImage::Stride24(5), 16u);
  BITMAPINFOHEADER header;
  // Copying the header out avoids reading a byte buffer through a pointer of another type.
  std::memcpy(&header, block.get(), sizeof header);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 5);
  EXPECT_EQ(header.biHeight, 3);
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_EQ(header.biCompression, BI_RGB);
  // The OR is zero only if all three fields are zero.
  EXPECT_EQ(header.biSizeImage | header.biClrUsed | header.biClrImportant, 0u);
  EXPECT_EQ(header.biXPelsPerMeter | header.biYPelsPerMeter, 0);

  // Zero by zero is accepted and gives a bare header, while a negative width is refused with a
  // null block and a size of 0.
  ASSERT_NE(CDibImage::NewDib24(0, 0, &size), nullptr);
  EXPECT_EQ(size, 40u);
  EXPECT_EQ(CDibImage::NewDib24(-1, 3, &size), nullptr);
  EXPECT_EQ(size, 0u);
  // One row takes 210,000 bytes, so 70,000 rows need 14,700,000,000, which does not fit the DWORD
  // size.
  EXPECT_EQ(CDibImage::NewDib24(70000, 70000, &size), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The temporary file's path.

class TempPath : public testing::Test {
 protected:
  // TearDown runs even when an assertion has ended the test early, so a made-up path does not
  // reach later tests. TheRealExecutable sets no path of its own and depends on this.
  void TearDown() override { SetModuleFilePathForTesting(""); }
};

TEST_F(TempPath, LiesBesideTheExecutable) {
  SetModuleFilePathForTesting("/opt/apps/viewer/prog");
  // The file name behind the last slash is replaced. Each check builds a new holder after the path
  // is set, so the constructor works from the current value.
  EXPECT_EQ(CDibImage().m_strTempPath.str(), "/opt/apps/viewer/tmp.bmp");
  SetModuleFilePathForTesting("/lumatra");
  // For a program directly under the root, the slash itself is the folder and must be kept.
  EXPECT_EQ(CDibImage().m_strTempPath.str(), "/tmp.bmp");
}

TEST_F(TempPath, PathsLongerThan260BytesWork) {
  std::string folder = "/data";
  while (folder.size() < 1000) folder += "/a-rather-long-folder-name";
  // The folder name has at least 1000 characters and need not exist, because only the path's text
  // is checked.
  SetModuleFilePathForTesting(folder + "/lumatra");
  EXPECT_EQ(CDibImage().m_strTempPath.str(), folder + "/tmp.bmp");
}

TEST_F(TempPath, TheRealExecutable) {
  // On Linux this link names the running program, which gives the expected folder without going
  // through the code under test.
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  // The + 1 keeps the slash at the end of the folder part.
  EXPECT_EQ(CDibImage().m_strTempPath.str(), exe.substr(0, exe.rfind('/') + 1) + "tmp.bmp");
}

}  // namespace
