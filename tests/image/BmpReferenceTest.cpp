// The BMP Suite's own renderings (reference/*.png, decoded by Qt) against the pixels the holder
// makes of each BMP: held forms and every conversion must show the reference picture exactly.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <string>
#include <vector>

#include "common/TestPaths.h"
#include "image/BmpConvert.h"
#include "image/DibImage.h"
#include "tests/image/BmpTestSupport.h"

namespace {

// Pairs a BMP with its expected picture. Several BMPs may share one PNG, because they store the
// same picture in different ways: pal8.bmp, its RLE form and its top-down form all point to
// pal8.png.
struct Reference {
  const char* bmp;  // under bmp/
  const char* png;  // under bmp/reference/
};

// Undefined RLE pixels are filled with colour index 0, which the "-0" renderings show.
const std::vector<Reference> kReferences = {
    {"good/pal1.bmp", "pal1.png"},
    {"good/pal1wb.bmp", "pal1.png"},
    {"good/pal1bg.bmp", "pal1bg.png"},
    {"good/pal4.bmp", "pal4.png"},
    {"good/pal4rle.bmp", "pal4.png"},
    {"good/pal4gs.bmp", "pal4gs.png"},
    {"good/pal8.bmp", "pal8.png"},
    {"good/pal8-0.bmp", "pal8.png"},
    {"good/pal8rle.bmp", "pal8.png"},
    {"good/pal8topdown.bmp", "pal8.png"},
    {"good/pal8v4.bmp", "pal8.png"},
    {"good/pal8v5.bmp", "pal8.png"},
    {"good/pal8os2.bmp", "pal8.png"},
    {"good/pal8gs.bmp", "pal8gs.png"},
    {"good/pal8nonsquare.bmp", "pal8nonsquare-e.png"},
    {"good/pal8w124.bmp", "pal8w124.png"},
    {"good/pal8w125.bmp", "pal8w125.png"},
    {"good/pal8w126.bmp", "pal8w126.png"},
    {"good/rgb16.bmp", "rgb16.png"},
    {"good/rgb16bfdef.bmp", "rgb16.png"},
    {"good/rgb16-565.bmp", "rgb16-565.png"},
    {"good/rgb16-565pal.bmp", "rgb16-565.png"},
    {"good/rgb24.bmp", "rgb24.png"},
    {"good/rgb24pal.bmp", "rgb24.png"},
    {"good/rgb32.bmp", "rgb24.png"},
    {"good/rgb32bf.bmp", "rgb24.png"},
    {"good/rgb32bfdef.bmp", "rgb24.png"},
    {"questionable/pal1p1.bmp", "pal1p1.png"},
    {"questionable/pal2.bmp", "pal2.png"},
    {"questionable/pal2color.bmp", "pal2color.png"},
    {"questionable/pal4rlecut.bmp", "pal4rlecut-0.png"},
    {"questionable/pal4rletrns.bmp", "pal4rletrns-0.png"},
    {"questionable/pal8rlecut.bmp", "pal8rlecut-0.png"},
    {"questionable/pal8rletrns.bmp", "pal8rletrns-0.png"},
    {"questionable/pal8offs.bmp", "pal8.png"},
    {"questionable/pal8os2v2.bmp", "pal8.png"},
    {"questionable/pal8os2v2-16.bmp", "pal8.png"},
    {"questionable/pal8os2sp.bmp", "pal8.png"},
    {"questionable/rgb16-231.bmp", "rgb16-231.png"},
    {"questionable/rgb16-3103.bmp", "rgb16-3103.png"},
    {"questionable/rgb16faketrns.bmp", "rgb16faketrns.png"},
    {"questionable/rgb32-7187.bmp", "rgb32-7187.png"},
    {"questionable/rgb32fakealpha.bmp", "fakealpha.png"},
    {"questionable/rgba16-1924.bmp", "rgba16-1924.png"},
    {"questionable/rgba16-4444.bmp", "rgba16-4444.png"},
    {"questionable/rgba16-5551.bmp", "rgba16-5551.png"},
    {"questionable/rgba32-1.bmp", "rgba32.png"},
    {"questionable/rgba32-2.bmp", "rgba32.png"},
    {"questionable/rgba32abf.bmp", "rgba32.png"},
    {"questionable/rgba32h56.bmp", "rgba32.png"},
    {"questionable/rgba32-1010102.bmp", "rgba32-1010102.png"},
    {"questionable/rgba32-61754.bmp", "rgba32-61754.png"},
    {"questionable/rgba32-81284.bmp", "rgba32-81284.png"},
    {"bad/rgb16-880.bmp", "rgb16-880.png"},
};

// Loads each BMP through CDibImage and its PNG through Qt, then compares them pixel by pixel.
// Sizes are asserted first, since the loops index both pictures with the BMP's width and height.
TEST(BmpReference, PixelsMatchTheSuitesRenderings) {
  REQUIRE_CORPUS();
  for (const Reference& r : kReferences) {
    SCOPED_TRACE(r.bmp);
    const std::string bmp = testpaths::Corpus(std::string("bmp/") + r.bmp);
    const QImage png = QImage(QString::fromStdString(testpaths::Corpus(std::string("bmp/reference/") + r.png)));
    // QImage reports an unreadable or absent file as a null image instead of throwing, so this has
    // to be checked before the picture is used.
    ASSERT_FALSE(png.isNull()) << r.png;
    // ARGB32 holds plain 8-bit channels that are not multiplied by alpha, so palette and
    // true-colour PNGs alike can be compared without scaling.
    const QImage reference = png.convertToFormat(QImage::Format_ARGB32);

    CDibImage image;
    ASSERT_TRUE(image.LoadBmp(bmp.c_str()));
    const int w = image.m_nWidth;
    const int h = image.m_nHeight;
    ASSERT_EQ(w, reference.width());
    ASSERT_EQ(h, reference.height());
    const std::vector<std::uint8_t> pixels = bmptest::Pixels(image);
    // Three bytes per pixel with no padding between rows; the index computed in the loop relies on
    // this exact size.
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(w) * h * 3);

    // Alpha is compared where the holder kept a converted alpha channel; colour wherever the
    // reference is not fully transparent (its colour is undefined there).
    const std::string file = testpaths::ReadFile(bmp);
    // The loaded image is not asked how it was read, so the file is classified again from its
    // bytes. The block starts after the 14-byte file header, and the value at offset 10 of that
    // header says where the pixels begin.
    const BmpForm form = ReadDibBlock(reinterpret_cast<const BYTE*>(file.data()) + 14,
                                      static_cast<DWORD>(file.size() - 14), bmptest::Get32(file, 10))
                             .form;
    // Alpha is asked of png, not of reference, because the ARGB32 copy has an alpha channel even
    // when the PNG had none.
    const bool convertedAlpha = form == BmpForm::Converted && image.m_pInfo->biBitCount == 32 && png.hasAlphaChannel();
    int colourErrors = 0, alphaErrors = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Qt counts rows from the top, so with h = 64 the held row y = 0 is compared with
        // reference row 63.
        const QRgb want = reference.pixel(x, h - 1 - y);  // rows are held bottom-up
        // With w = 127, x = 2 and y = 1 this gives (127 + 2) * 3 = 387. The cast makes the product
        // std::size_t before it can overflow an int.
        const std::uint8_t* got = &pixels[(static_cast<std::size_t>(y) * w + x) * 3];
        if (qAlpha(want) != 0 || !png.hasAlphaChannel()) {
          // Held pixels are in blue, green, red order, hence the reversed channel order here.
          if (got[0] != qBlue(want) || got[1] != qGreen(want) || got[2] != qRed(want)) ++colourErrors;
        }
        if (convertedAlpha) {
          // Alpha is read from the image's own bits, as pixels has only three channels. It is the
          // fourth byte of a pixel: with w = 127 a row takes 508 bytes, so x = 2, y = 1 lies at
          // 508 + 8 + 3 = 519.
          const BYTE alpha = image.m_pBits[static_cast<std::size_t>(y) * bmptest::Stride(w, 32) + 4 * x + 3];
          if (alpha != qAlpha(want)) ++alphaErrors;
        }
      }
    }
    // Mismatches are counted and checked once per file, so a wrong picture gives one failure with
    // its total instead of one for every pixel.
    EXPECT_EQ(colourErrors, 0);
    EXPECT_EQ(alphaErrors, 0);
  }
}

}  // namespace
