#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/InputCheck.h"
#include "codec/JppEncoder.h"

namespace {

// A minimal stream skeleton: SOI, one segment, SOS with a three-byte header body, then the
// entropy-coded bytes given, then whatever tail the case appends.
std::vector<unsigned char> Stream(const std::vector<unsigned char>& scan, const std::vector<unsigned char>& tail) {
  std::vector<unsigned char> s = {0xFF, 0xD8,                          // SOI
                                  0xFF, 0xFE, 0x00, 0x04, 'h', 'i',    // COM
                                  0xFF, 0xDA, 0x00, 0x05, 1, 2, 3};    // SOS (body not examined)
  s.insert(s.end(), scan.begin(), scan.end());
  s.insert(s.end(), tail.begin(), tail.end());
  return s;
}

TEST(InputCheck, JpegIsWholeOnlyWhenItsScanRunsOnToEoi) {
  const std::vector<unsigned char> eoi = {0xFF, 0xD9};
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    bool whole;
  };
  const Case cases[] = {
      {"plain scan then EOI", Stream({0x12, 0x34}, eoi), true},
      {"stuffed 0xFF 0x00 and a restart marker inside the scan", Stream({0xFF, 0x00, 0xFF, 0xD3, 0x55}, eoi), true},
      {"fill bytes before EOI", Stream({0x12}, {0xFF, 0xFF, 0xFF, 0xD9}), true},
      {"a second scan before EOI",
       Stream({0x12}, {0xFF, 0xC4, 0x00, 0x02, 0xFF, 0xDA, 0x00, 0x03, 9, 0x77, 0xFF, 0xD9}), true},
      {"scan cut short", Stream({0x12, 0x34}, {}), false},
      {"cut after a stuffed 0xFF", Stream({0x12, 0xFF}, {}), false},
      {"cut inside a segment header", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x10, 'h'}, false},
      {"cut inside the scan header", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1}, false},
      {"no SOI", {0x00, 0x00, 0xFF, 0xD9}, false},
      {"segment length below 2", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x01, 0xFF, 0xD9}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JpegStreamReachesEoi(c.bytes.data(), c.bytes.size()), c.whole) << c.name;
  }
}

// A JPP stream of a busy picture (every block codes many coefficients) at quality 50.
std::vector<unsigned char> JppOf(int width, int height, unsigned seed) {
  const size_t stride = (3 * static_cast<size_t>(width) + 3) / 4 * 4;
  std::vector<uint8_t> rows(stride * static_cast<size_t>(height));
  for (auto& b : rows) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  std::vector<unsigned char> out(MaxJppStreamSize(width, height));
  int length = 0;
  CJppEncoder encoder(50);
  EXPECT_TRUE(encoder.Encode(rows.data(), out.data(), width, height, &length, out.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

TEST(InputCheck, JppIsCutWhenItsPictureNeedsBitsPastTheEnd) {
  const int sizes[][2] = {{1, 1}, {17, 9}, {64, 48}, {33, 100}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
    const std::vector<unsigned char> whole = JppOf(size[0], size[1], 7u + static_cast<unsigned>(size[0]));
    EXPECT_FALSE(JppStreamIsCut(whole.data(), whole.size()));
    // The last byte always carries at least one bit of the last block.
    EXPECT_TRUE(JppStreamIsCut(whole.data(), whole.size() - 1));
    EXPECT_TRUE(JppStreamIsCut(whole.data(), 6 + (whole.size() - 6) / 2));
  }
  // A bare header with no coded data at all.
  const std::vector<unsigned char> header = {8, 0, 8, 0, 50, 0};
  EXPECT_TRUE(JppStreamIsCut(header.data(), header.size()));
}

}  // namespace
