// The decoder's BMP made straight from OpenJPEG's planes, on any number of threads, against the
// BMP built from its raster: the same bytes for every layout the raster path handles.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openjpeg.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "J2kTestSupport.h"
#include "common/TestPaths.h"
#include "velquin/BmpFile.h"
#include "velquin/Failure.h"
#include "velquin/J2kCodec.h"
#include "velquin/Velquin.h"

using namespace j2ktest;

namespace {

constexpr int kThreadCounts[] = {0, 1, 2, 3, 7};

// The transcoder's file in the file open at fd, named by its descriptor; the file held a longer
// one before (stale bytes), which must not show through. Closes fd.
bool DecodeIntoDescriptor(const std::string& path, int fd, std::size_t stale, int threads, std::string& file) {
  const std::string before(stale, 'x');
  bool ok = write(fd, before.data(), before.size()) == static_cast<ssize_t>(before.size());
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  ok = ok && VelquinTranscode(path.c_str(), name.c_str(), 0, threads, nullptr) == VELQUIN_OK;
  struct stat st {};
  ok = ok && fstat(fd, &st) == 0;
  if (ok) {
    file.assign(static_cast<std::size_t>(st.st_size), '\0');
    ok = pread(fd, file.data(), file.size(), 0) == static_cast<ssize_t>(file.size());
  }
  close(fd);
  return ok;
}

// A memory file, as the image layer hands one over.
bool DecodeIntoMemoryFile(const std::string& path, int threads, std::string& file) {
  const int fd = memfd_create("decoded.bmp", MFD_CLOEXEC);
  return fd >= 0 && DecodeIntoDescriptor(path, fd, 3 << 20, threads, file);
}

// A regular file, as lumatra-cli hands over the save's new file, band decoding on as lumatra-cli
// has it: the rows are written at their places, band by band.
bool DecodeIntoRegularFile(const std::string& path, int threads, std::string& file) {
  const std::string target = testpaths::ScratchDir() + "/descriptor.bmp";
  const int fd = open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  VelquinDecodeInBands(1);
  const bool ok = DecodeIntoDescriptor(path, fd, 5 << 20, threads, file);
  VelquinDecodeInBands(0);
  unlink(target.c_str());
  return ok;
}

// The file decoded in the given bands, made in a place and handed to a writer: the same file
// either way, and the writer given each byte once.
void ExpectSameBmpInBands(const std::string& path, std::uint32_t bands, const std::string& reference) {
  SCOPED_TRACE("bands " + std::to_string(bands));
  velquin::BmpBytes bmp;
  const bool decoded = velquin::DecodeJpeg2000(path, velquin::PlaceInBlock(bmp), 0, bands);
  velquin::TakeFailure();
  ASSERT_EQ(decoded, !reference.empty());
  if (!decoded) return;
  ASSERT_EQ(bmp.size, reference.size());
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(bmp.data.get()), bmp.size) == reference);

  std::mutex lock;
  std::map<std::uint64_t, std::string> pieces;
  const velquin::BmpWriter writer = [&](std::uint64_t offset, const std::uint8_t* data, std::size_t bytes) {
    const std::lock_guard<std::mutex> hold(lock);
    EXPECT_TRUE(pieces.emplace(offset, std::string(reinterpret_cast<const char*>(data), bytes)).second);
    return true;
  };
  velquin::BmpBytes unused;
  ASSERT_TRUE(velquin::DecodeJpeg2000(path, velquin::PlaceInBlock(unused), 0, bands, writer));
  std::string written;
  for (const auto& [offset, piece] : pieces) {
    ASSERT_EQ(offset, written.size()) << "a gap or an overlap";
    written += piece;
  }
  EXPECT_TRUE(written == reference);
}

// Every thread count gives BuildBmp's file of the raster, in a block, in a memory file and in a
// regular file, and so does every band count; false when the raster path refuses the file (then
// so must the direct one).
void ExpectSameBmp(const std::string& path) {
  velquin::Raster raster;
  const bool decoded = velquin::DecodeJpeg2000(path, raster);
  const std::string reference = decoded ? velquin::BuildBmp(raster) : std::string();
  for (const int threads : kThreadCounts) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    velquin::BmpBytes bmp;
    const bool direct = velquin::DecodeJpeg2000(path, bmp, threads);
    ASSERT_EQ(direct, decoded && !reference.empty());
    if (!direct) continue;
    ASSERT_EQ(bmp.size, reference.size());
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(bmp.data.get()), bmp.size) == reference);
    std::string mapped;
    ASSERT_TRUE(DecodeIntoMemoryFile(path, threads, mapped));
    ASSERT_EQ(mapped.size(), reference.size());
    EXPECT_TRUE(mapped == reference);
    std::string regular;
    ASSERT_TRUE(DecodeIntoRegularFile(path, threads, regular));
    EXPECT_TRUE(regular == reference);
  }
  for (const std::uint32_t bands : {2u, 3u, 7u}) ExpectSameBmpInBands(path, bands, decoded ? reference : std::string());
}

std::vector<int> Plane(int width, int height, int dx, int dy, int (*value)(int, int)) {
  std::vector<int> data;
  const int cw = (width + dx - 1) / dx, ch = (height + dy - 1) / dy;
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) data.push_back(value(x, y));
  }
  return data;
}

}  // namespace

TEST(VelquinDecodeBmp, EveryCorpusFileGivesTheRastersBmp) {
  REQUIRE_CORPUS();
  for (const std::string& path : testpaths::CorpusFiles("j2k")) {
    SCOPED_TRACE(path);
    ExpectSameBmp(path);
  }
}

TEST(VelquinDecodeBmp, EveryComponentLayoutGivesTheRastersBmp) {
  const std::string dir = testpaths::ScratchDir();
  struct Layout {
    const char* name;
    bool jp2;
    int width, height, colorSpace;
    std::vector<Component> components;
  };
  auto ramp = [](int x, int y) { return (x * 7 + y * 3) % 256; };
  auto other = [](int x, int y) { return (x * 2 + y * 11 + 40) % 256; };
  auto third = [](int x, int y) { return (x * 5 + y * 13 + 90) % 256; };
  auto wide = [](int x, int y) { return (x * 37 + y * 91) % 4096; };
  auto centred = [](int x, int y) { return (x * 11 + y * 7) % 256 - 128; };
  // Wide enough that each thread takes rows of its own, odd enough that rows are padded.
  const int w = 701, h = 97;
  const Layout layouts[] = {
      {"grey", false, w, h, OPJ_CLRSPC_GRAY, {Component{1, 1, 8, false, false, Plane(w, h, 1, 1, ramp)}}},
      {"rgb",
       true,
       w,
       h,
       OPJ_CLRSPC_SRGB,
       {Component{1, 1, 8, false, false, Plane(w, h, 1, 1, ramp)},
        Component{1, 1, 8, false, false, Plane(w, h, 1, 1, other)},
        Component{1, 1, 8, false, false, Plane(w, h, 1, 1, third)}}},
      {"signed grey",
       false,
       w,
       h,
       OPJ_CLRSPC_UNSPECIFIED,
       {Component{1, 1, 8, true, false, Plane(w, h, 1, 1, centred)}}},
      {"12-bit grey", false, w, h, OPJ_CLRSPC_GRAY, {Component{1, 1, 12, false, false, Plane(w, h, 1, 1, wide)}}},
      {"4:2:0 chroma",
       false,
       w,
       h,
       OPJ_CLRSPC_UNSPECIFIED,
       {Component{1, 1, 8, false, false, Plane(w, h, 1, 1, ramp)},
        Component{2, 2, 8, false, false, Plane(w, h, 2, 2, other)},
        Component{2, 2, 8, false, false, Plane(w, h, 2, 2, third)}}},
      {"rgba",
       true,
       w,
       h,
       OPJ_CLRSPC_SRGB,
       {Component{1, 1, 8, false, false, Plane(w, h, 1, 1, ramp)},
        Component{1, 1, 8, false, false, Plane(w, h, 1, 1, other)},
        Component{1, 1, 8, false, false, Plane(w, h, 1, 1, third)},
        Component{1, 1, 8, false, true, Plane(w, h, 1, 1, other)}}},
      {"coarse first component",
       false,
       w,
       h,
       OPJ_CLRSPC_UNSPECIFIED,
       {Component{2, 1, 8, false, false, Plane(w, h, 2, 1, ramp)},
        Component{1, 1, 8, false, false, Plane(w, h, 1, 1, other)}}},
      {"tall, narrow", false, 41, 300, OPJ_CLRSPC_GRAY, {Component{1, 1, 8, false, false, Plane(41, 300, 1, 1, ramp)}}},
  };
  int n = 0;
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const std::string path = dir + "/in" + std::to_string(n++) + (layout.jp2 ? ".jp2" : ".j2k");
    std::string why;
    ASSERT_TRUE(
        OpenJpegEncode(path, layout.jp2, layout.width, layout.height, layout.colorSpace, layout.components, why))
        << why;
    ExpectSameBmp(path);
  }
}

// Large enough that the converting threads give the planes' rows back as they go: no row of a
// neighbouring part may be lost with them.
TEST(VelquinDecodeBmp, APictureWhosePlanesAreGivenBackAsConvertedGivesTheRastersBmp) {
  const std::string dir = testpaths::ScratchDir();
  const int w = 1531, h = 1201;  // 7 MB a plane, rows not page-aligned
  auto red = [](int x, int y) { return (x * 3 + y * 5) % 256; };
  auto green = [](int x, int y) { return (x ^ y) & 255; };
  auto blue = [](int x, int y) { return (x * y) % 251; };
  const std::string path = dir + "/large.jp2";
  std::string why;
  ASSERT_TRUE(OpenJpegEncode(path, true, w, h, OPJ_CLRSPC_SRGB,
                             {Component{1, 1, 8, false, false, Plane(w, h, 1, 1, red)},
                              Component{1, 1, 8, false, false, Plane(w, h, 1, 1, green)},
                              Component{1, 1, 8, false, false, Plane(w, h, 1, 1, blue)}},
                             why))
      << why;
  ExpectSameBmp(path);
}

TEST(VelquinDecodeBmp, BandsFollowThePicturesSizeTheThreadsAndTheMemory) {
  constexpr std::uint64_t kPlenty = std::uint64_t{64} << 30;
  struct Case {
    std::uint32_t width, height, components;
    int threads;
    std::uint64_t memory;
    std::uint32_t bands;
  };
  const Case cases[] = {
      {8000, 6000, 3, 15, kPlenty, 15},                 // 48 MP: a band a thread
      {4240, 2832, 3, 15, kPlenty, 15},                 // 12 MP
      {4240, 2832, 3, 2, kPlenty, 1},                   // two threads: whole
      {4240, 2832, 3, 3, kPlenty, 3},                   // from three
      {1024, 1024, 3, 15, kPlenty, 2},                  // half a megapixel a band at least
      {1023, 1024, 3, 15, kPlenty, 1},                  // too small for two
      {20000, 100, 3, 15, kPlenty, 1},                  // 64 rows a band at least
      {8000, 6000, 3, 15, std::uint64_t{8} << 30, 1},   // four planes' worth above a quarter of 8 GB
      {8000, 6000, 1, 15, std::uint64_t{8} << 30, 15},  // a grey picture needs a third of that
      {8000, 6000, 3, 1, kPlenty, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.components) +
                 " on " + std::to_string(c.threads));
    EXPECT_EQ(velquin::DecoderBands(c.width, c.height, c.components, c.threads, c.memory), c.bands);
  }
}

// A damaged file decoded in bands fails as the whole decode does (the bands' failures are not its
// reasons), and a lossy picture decodes in bands to the whole decode's bytes.
TEST(VelquinDecodeBmp, ALossyPictureInBandsAndItsCutCopyAsTheWholeDecode) {
  const std::string dir = testpaths::ScratchDir();
  const Picture source = Gradient(1201, 1031, 3);
  velquin::Raster raster;
  raster.width = source.width;
  raster.height = source.height;
  raster.channels = 3;
  raster.samples = source.samples;
  const std::string path = dir + "/lossy.jp2";
  ASSERT_TRUE(velquin::EncodeJpeg2000(raster, velquin::J2kForm::Jp2File, 20, path));
  velquin::Raster decoded;
  ASSERT_TRUE(velquin::DecodeJpeg2000(path, decoded));
  const std::string reference = velquin::BuildBmp(decoded);
  for (const std::uint32_t bands : {2u, 5u, 16u}) ExpectSameBmpInBands(path, bands, reference);

  const std::string file = testpaths::ReadFile(path);
  const std::string cut = dir + "/cut.jp2";
  testpaths::WriteFile(cut, file.substr(0, file.size() * 3 / 5));
  velquin::BmpBytes whole;
  const bool wholeDecoded = velquin::DecodeJpeg2000(cut, whole, 0);
  const velquin::Failure wholeFailure = velquin::TakeFailure();
  for (const std::uint32_t bands : {1u, 4u}) {
    SCOPED_TRACE("bands " + std::to_string(bands));
    velquin::BmpBytes bmp;
    const velquin::BmpPlace place = [&bmp](std::size_t size) -> std::uint8_t* {
      bmp.data = MakeThreadFilledBlock<std::uint8_t>(size);
      bmp.size = size;
      return bmp.data.get();
    };
    EXPECT_EQ(velquin::DecodeJpeg2000(cut, place, 0, bands), wholeDecoded);
    const velquin::Failure failure = velquin::TakeFailure();
    EXPECT_EQ(failure.reason, wholeFailure.reason);
    EXPECT_EQ(failure.detail, wholeFailure.detail);
  }
}
