// The encoder's BMP reading straight into OpenJPEG's planes against the whole-file reader it
// replaced: the same samples, the same refusals and the same JPEG 2000 bytes for every form.
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "J2kTestSupport.h"
#include "common/TestPaths.h"
#include "velquin/BmpFile.h"
#include "velquin/BmpPlanes.h"
#include "velquin/J2kCodec.h"
#include "velquin/Velquin.h"

using namespace j2ktest;

namespace {

struct FormCase {
  const char* name;
  std::string bmp;
};

// Entries wrap at 256, but as 7 is odd, 256 grey entries are all different and a wrong index shows
// as a wrong sample. Colour entry 1 is 10, 37, 254, three unequal channels, so swapped ones show
// too.
std::vector<Rgb> Palette(int count, bool grey) {
  std::vector<Rgb> palette;
  for (int i = 0; i < count; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 7 + 3);
    palette.push_back(grey ? Rgb{v, v, v} : Rgb{v, static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(~i)});
  }
  return palette;
}

// Indices are built one to a byte whatever the bit depth. The remainder by colors keeps them
// inside the table; the one by 256 matters for tables longer than a byte can index, such as the
// 20000 entries used below.
std::string Indexed(int width, int height, int bits, int colors, bool grey, bool colorsUsed) {
  std::vector<std::uint8_t> indices;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      indices.push_back(static_cast<std::uint8_t>((x * 3 + y * 5 + x * y) % colors % 256));
  }
  return BmpIndexed(width, height, bits, Palette(colors, grey), indices, colorsUsed);
}

// The value is copied because header fields such as the one at offset 10 are not aligned for a
// 32-bit store. The four bytes from at must lie inside the file.
void Put32(std::string& file, std::size_t at, std::uint32_t value) { std::memcpy(&file[at], &value, 4); }

std::string TopDown(const Picture& picture) {
  const std::string bottomUp = Bmp24(picture);
  // The row step in the file: 37 pixels take 111 bytes, padded to 112.
  const std::size_t stride = (std::size_t(picture.width) * 3 + 3) / 4 * 4;
  std::string file = bottomUp;
  // Whole rows, padding included, are copied from the untouched bottomUp, so no row is overwritten
  // before it is read.
  for (int y = 0; y < picture.height; ++y) {
    file.replace(54 + stride * y, stride, bottomUp, 54 + stride * (picture.height - 1 - y), stride);
  }
  // A height of 23 is stored as -23, or 0xFFFFFFE9, which marks the rows as top-down.
  Put32(file, 22, static_cast<std::uint32_t>(-picture.height));
  return file;
}

// The masks describe the same blue, green, red byte order that the 32-bit file already has, so the
// pixels stay as they are. The 12 bytes of masks follow the 40-byte header, compression becomes 3
// and the pixel data moves from 54 to 66.
std::string Bitfields(const Picture& picture) {
  std::string file = Bmp32(picture);
  const std::uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  file.insert(54, reinterpret_cast<const char*>(masks), 12);
  file[30] = 3;
  Put32(file, 10, 66);
  return file;
}

// An information header longer than the part of the file read first.
std::string LongHeader(const Picture& picture) {
  std::string file = Bmp24(picture);
  constexpr std::uint32_t kHeader = 70000;
  // The filler stretches the information header from 40 to 70000 bytes, so the pixels start at
  // 70014. The header size, data offset and file size must all follow, or the fields would
  // contradict the layout.
  file.insert(54, std::string(kHeader - 40, '\x5A'));
  Put32(file, 14, kHeader);
  Put32(file, 10, 14 + kHeader);
  Put32(file, 2, static_cast<std::uint32_t>(file.size()));
  return file;
}

std::vector<FormCase> EveryForm() {
  // At this width rows need padding in several forms: 111 bytes become 112 at 24 bits, and 74
  // become 76 at 16 bits.
  const Picture colour = Gradient(37, 23, 3);
  // Rows of more than a band in all: whole bands and a part one.
  const Picture large = Gradient(700, 611, 3);
  Picture widened;
  const std::string bmp16 = Bmp16(colour, &widened);
  // The indexed widths also leave rows that end inside a byte or a word: 33 pixels of 4 bits fill
  // 16.5 bytes and are stored in 20, and 35 pixels of 1 bit are stored in 8.
  return {
      {"24-bit", Bmp24(colour)},
      {"24-bit 1x1", Bmp24(Gradient(1, 1, 3))},
      {"24-bit 3x70", Bmp24(Gradient(3, 70, 3))},
      {"24-bit 700x611", Bmp24(large)},
      {"24-bit top-down", TopDown(colour)},
      {"24-bit top-down 700x611", TopDown(large)},
      {"24-bit long header", LongHeader(colour)},
      {"32-bit", Bmp32(colour)},
      {"32-bit bitfields", Bitfields(colour)},
      {"16-bit 5-5-5", bmp16},
      {"8-bit colour table", Indexed(41, 19, 8, 256, false, false)},
      {"8-bit grey table", Indexed(41, 19, 8, 256, true, false)},
      {"8-bit grey table 700x1700", Indexed(700, 1700, 8, 256, true, false)},
      {"8-bit, biClrUsed 20", Indexed(30, 17, 8, 20, false, true)},
      {"8-bit, biClrUsed 20000", Indexed(30, 17, 8, 20000, false, true)},
      {"4-bit", Indexed(33, 9, 4, 16, false, false)},
      {"1-bit", Indexed(35, 12, 1, 2, false, false)},
  };
}

bool Parse(const std::string& bmp, velquin::Raster& raster) {
  return velquin::ParseBmp(reinterpret_cast<const std::uint8_t*>(bmp.data()), bmp.size(), raster);
}

// The encoder's picture made the plain way: OpenJPEG's own cleared image, filled from the
// whole-file reader's raster.
velquin::ImagePtr ReferenceImage(const velquin::Raster& raster) {
  // Clearing the array leaves offsets at 0 and samples unsigned; the fields set below are the ones
  // that differ from that.
  opj_image_cmptparm_t components[3] = {};
  for (std::uint32_t c = 0; c < raster.channels; ++c) {
    components[c].dx = components[c].dy = 1;
    components[c].w = raster.width;
    components[c].h = raster.height;
    components[c].prec = 8;
  }
  velquin::ImagePtr image(
      opj_image_create(raster.channels, components, raster.channels == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
  // The components' sizes do not set the image's own extent, so its far corner is set here; the
  // near one stays at 0, 0.
  image->x1 = raster.width;
  image->y1 = raster.height;
  const std::size_t pixels = std::size_t{raster.width} * raster.height;
  for (std::uint32_t c = 0; c < raster.channels; ++c) {
    // Interleaved samples are spread into one plane a component: green of pixel 2 in a
    // three-channel raster is sample 2 * 3 + 1 = 7.
    for (std::size_t i = 0; i < pixels; ++i) image->comps[c].data[i] = raster.samples[i * raster.channels + c];
  }
  return image;
}

}  // namespace

// On every thread count: the rows are read and spread in parts, one a thread, parts that end
// inside a band and (for more threads than bands) parts of one band.
TEST(VelquinBmpPlanes, EveryFormGivesTheWholeFileReadersSamples) {
  const std::string dir = testpaths::ScratchDir();
  for (const FormCase& c : EveryForm()) {
    // The 1x1 form meets 100 threads here, so the split must also cope with far more threads than
    // rows.
    for (const int threads : {0, 1, 2, 3, 8, 100}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      const std::string path = dir + "/in.bmp";
      testpaths::WriteFile(path, c.bmp);
      velquin::Raster raster;
      ASSERT_TRUE(Parse(c.bmp, raster));
      const velquin::ImagePtr image = velquin::ReadBmpPlanes(path, threads);
      ASSERT_TRUE(image);
      const velquin::ImagePtr reference = ReferenceImage(raster);
      // This stops the test on a mismatch, because the loop below indexes both component arrays by
      // the count of the first.
      ASSERT_EQ(image->numcomps, reference->numcomps);
      EXPECT_EQ(image->color_space, reference->color_space);
      EXPECT_EQ(image->x0, reference->x0);
      EXPECT_EQ(image->x1, reference->x1);
      EXPECT_EQ(image->y0, reference->y0);
      EXPECT_EQ(image->y1, reference->y1);
      for (std::uint32_t k = 0; k < image->numcomps; ++k) {
        const opj_image_comp_t& have = image->comps[k];
        const opj_image_comp_t& want = reference->comps[k];
        EXPECT_EQ(have.w, want.w);
        EXPECT_EQ(have.h, want.h);
        EXPECT_EQ(have.dx, want.dx);
        EXPECT_EQ(have.dy, want.dy);
        EXPECT_EQ(have.x0, want.x0);
        EXPECT_EQ(have.y0, want.y0);
        EXPECT_EQ(have.prec, want.prec);
        EXPECT_EQ(have.sgnd, want.sgnd);
        EXPECT_EQ(have.alpha, want.alpha);
        // OpenJPEG holds each 8-bit sample in a 32-bit integer and the planes have no row padding,
        // so one comparison of w * h * 4 bytes covers the whole component.
        EXPECT_EQ(std::memcmp(have.data, want.data, std::size_t{want.w} * want.h * sizeof(OPJ_INT32)), 0)
            << "component " << k;
      }
    }
  }
}

TEST(VelquinBmpPlanes, TheTranscodersBytesAreTheReferenceEncodersBytes) {
  const std::string dir = testpaths::ScratchDir();
  // Numbers the files so that every form and ratio has its own three. It goes up in the last name,
  // after the other two have used it.
  int n = 0;
  for (const FormCase& c : EveryForm()) {
    for (const int ratio : {1, 50}) {
      SCOPED_TRACE(std::string(c.name) + " ratio " + std::to_string(ratio));
      const std::string in = dir + "/in" + std::to_string(n) + ".bmp";
      const std::string out = dir + "/out" + std::to_string(n) + ".jp2";
      const std::string ref = dir + "/ref" + std::to_string(n++) + ".jp2";
      testpaths::WriteFile(in, c.bmp);
      velquin::Raster raster;
      ASSERT_TRUE(Parse(c.bmp, raster));
      // The reference goes through the same encoder with the same ratio, so a difference in the
      // bytes can come only from the image that ImageTranscode builds or the settings it passes.
      ASSERT_TRUE(velquin::EncodeJpeg2000(ReferenceImage(raster), velquin::J2kForm::Jp2File, ratio, ref));
      ASSERT_EQ(ImageTranscode(in.c_str(), out.c_str(), ratio), 1);
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary files.
      EXPECT_TRUE(testpaths::ReadFile(out) == testpaths::ReadFile(ref));
    }
  }
}

TEST(VelquinBmpPlanes, RefusesExactlyWhatTheWholeFileReaderRefuses) {
  const std::string dir = testpaths::ScratchDir();
  const std::string path = dir + "/cut.bmp";
  for (const FormCase& c : EveryForm()) {
    // Cut anywhere in the headers, the table and the rows, and each header field upset.
    std::vector<std::string> variants;
    // 13 ends inside the 14-byte file header, 53 is one byte short of both headers, and 54 keeps
    // them without anything after. The last cut loses a single byte.
    for (const std::size_t keep : {std::size_t{0}, std::size_t{13}, std::size_t{53}, std::size_t{54}, std::size_t{60},
                                   c.bmp.size() / 2, c.bmp.size() - 1}) {
      // Small forms are shorter than some of these lengths: the 1x1 file has 58 bytes, so the cut
      // at 60 is left out.
      if (keep < c.bmp.size()) variants.push_back(c.bmp.substr(0, keep));
    }
    // The offsets are those of the file size, data offset, header size, width, height, bit count,
    // compression and colours used. As four bytes are written, the one at 28 also overwrites the
    // low half of the compression field.
    for (const std::size_t at : {2, 10, 14, 18, 22, 28, 30, 46}) {
      // The two large values try overflow in size sums, and 0xFFFFFFFF is also -1, which as a
      // height means one top-down row.
      for (const std::uint32_t value : {0u, 1u, 3u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::string upset = c.bmp;
        Put32(upset, at, value);
        variants.push_back(upset);
      }
    }
    for (std::size_t i = 0; i < variants.size(); ++i) {
      SCOPED_TRACE(std::string(c.name) + " variant " + std::to_string(i));
      testpaths::WriteFile(path, variants[i]);
      velquin::Raster raster;
      const bool parsed = Parse(variants[i], raster);
      const velquin::ImagePtr image = velquin::ReadBmpPlanes(path);
      // Some variants are still readable, so the test demands agreement and not a refusal. It
      // stops on a mismatch, since image is dereferenced below whenever parsed is true.
      ASSERT_EQ(image != nullptr, parsed);
      if (!parsed) continue;
      const velquin::ImagePtr reference = ReferenceImage(raster);
      for (std::uint32_t k = 0; k < image->numcomps; ++k) {
        EXPECT_EQ(std::memcmp(image->comps[k].data, reference->comps[k].data,
                              std::size_t{raster.width} * raster.height * sizeof(OPJ_INT32)),
                  0);
      }
    }
  }
}
