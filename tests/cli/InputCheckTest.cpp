#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/InputCheck.h"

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

}  // namespace
