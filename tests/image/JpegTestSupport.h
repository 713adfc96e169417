// Helpers of the JPG and JPP adapter tests: pictures made in memory as BMP files, a plain
// libjpeg decode and Qt's PNG reader as independent oracles, PSNR between pictures, a full
// disk, and the fixture both test files build on.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/ScriptedHost.h"
#include "common/TestPaths.h"
#include "image/DibImage.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Host.h"

namespace jpegtest {

// A picture in plain form: top-down rows, three bytes per pixel in the order red, green, blue.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// The held image of a holder as top-down RGB, read from its rows by the BMP layout (24-bit,
// or 8-bit and fewer through its colour table).
RgbPicture FromHolder(const CDibImage& image);
// A 24-bit BMP file (bottom-up, padded rows) of a picture.
std::string Bmp24File(const RgbPicture& picture);
// An 8-bit BMP file with a colour table of colors.size() entries (biClrUsed): entry i is
// colors[i] as 0xRRGGBB;
// indices gives one index per pixel, top-down.
std::string Bmp8File(int width, int height, const std::vector<std::uint8_t>& indices,
                     const std::vector<std::uint32_t>& colors);
// A picture drawn by a function of (x, y) giving 0xRRGGBB.
RgbPicture Draw(int width, int height, const std::function<std::uint32_t(int, int)>& color);
// A picture whose halves and corners tell top from bottom and red from blue.
RgbPicture Quadrants(int width, int height);
// Checks a decoded Quadrants picture at four points, each channel within tolerance of its
// quadrant's colour: columns left and right, rows top and bottom.
void ExpectQuadrantColours(const RgbPicture& back, int left, int right, int top, int bottom, int tolerance);
// Gradients of different slopes in the three channels.
RgbPicture Smooth(int width, int height);
// An 8-bit BMP file of 256 colours whose table is not grey: index i is (i, 255 - i, i / 2), and
// pixel (x, y) has index x * 4 + y * 2.
std::string Pal8File(int width, int height);

// A JPEG file decoded by libjpeg with its defaults; grey output is widened to three equal bytes.
// Empty picture when libjpeg refuses the file. components receives the output component count.
RgbPicture DecodeWithLibjpeg(const std::string& bytes, int* components = nullptr);
// A PNG file read by Qt (PngReference.cpp), alpha dropped. Empty on failure and when the tests
// were built without Qt (CanReadPng false).
bool CanReadPng();
RgbPicture ReadPng(const std::string& bytes);

// PSNR in dB over every sample of two pictures of the same size; +inf when equal, 0 on a size
// mismatch.
double Psnr(const RgbPicture& a, const RgbPicture& b);
double MaxAbsDifference(const RgbPicture& a, const RgbPicture& b);
// Fails the test when PSNR(have, want) is below floor. The measured value is recorded as a test
// property and, with LUMATRA_PRINT_PSNR set in the environment, printed.
void ExpectPsnrAtLeast(const RgbPicture& have, const RgbPicture& want, double floor, const std::string& what);

// The JPEG marker codes of a file up to its first scan, in their order (0xC0 for SOF0 ...).
std::vector<int> MarkersBeforeScan(const std::string& bytes);

// A clock for the timing seam: each Counter() call returns the next tick of a list (the last one
// repeats), Frequency() a fixed value; counts the calls.
class ListClock : public CTestClock {
 public:
  ListClock(LONGLONG frequency, std::vector<LONGLONG> ticks) : m_frequency(frequency), m_ticks(std::move(ticks)) {}
  LONGLONG Frequency() override {
    ++frequencyCalls;
    return m_frequency;
  }
  LONGLONG Counter() override {
    const std::size_t i = counterCalls < m_ticks.size() ? counterCalls : m_ticks.size() - 1;
    ++counterCalls;
    return m_ticks[i];
  }
  std::size_t frequencyCalls = 0;
  std::size_t counterCalls = 0;

 private:
  LONGLONG m_frequency;
  std::vector<LONGLONG> m_ticks;
};

// Installs a test clock for one scope.
class ScopedClock {
 public:
  explicit ScopedClock(CTestClock& clock) : m_pPrevious(SetTestClock(&clock)) {}
  ~ScopedClock() { SetTestClock(m_pPrevious); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  CTestClock* m_pPrevious;
};

// Every write to a file fails with ENOSPC, as on a full disk, while one of these lives.
class ScopedFullDisk : private FileFaultInjector {
 public:
  ScopedFullDisk() = default;
  ScopedFullDisk(const ScopedFullDisk&) = delete;
  ScopedFullDisk& operator=(const ScopedFullDisk&) = delete;

 private:
  int BeforeWrite(const std::string&, std::uint64_t, std::size_t) override { return ENOSPC; }

  ScopedFileFaultInjector m_installed{*this};
};

// A scripted host for the boxes, a scratch folder, and holders loaded from pictures.
class HolderTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }
  // A holder loaded from a BMP file made of the picture.
  void Hold(CDibImage& image, const RgbPicture& picture) {
    const std::string bmp = Path("source.bmp");
    testpaths::WriteFile(bmp, Bmp24File(picture));
    ASSERT_TRUE(image.LoadBmp(bmp.c_str()));
  }
  // A holder loaded from the 256-colour Pal8File picture; call through ASSERT_NO_FATAL_FAILURE.
  void HoldPal8(CDibImage& image, int width, int height) {
    const std::string bmp = Path("pal8.bmp");
    testpaths::WriteFile(bmp, Pal8File(width, height));
    ASSERT_TRUE(image.LoadBmp(bmp.c_str()));
    ASSERT_EQ(image.m_nColors, 256);
  }

  CScriptedHost m_host;
  ScopedHost m_scoped{m_host};
  std::string m_dir = testpaths::ScratchDir();
};

}  // namespace jpegtest
