// Where the threaded decoder starts its strips: for scans whole, damaged and cut short, every
// strip must start at the bit and with the DC predictors one walk from the scan's start finds at
// that MCU row, whatever the number of threads.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FastSupport.h"
#include "ParallelSupport.h"
#include "codec/JppEncoder.h"
#include "codec/ScanBits.h"
#include "codec/StripStartFinder.h"
#include "support/CodecTestImages.h"

namespace {

using codectest::Bitmap24;
using fasttest::Pattern;

struct StandardTables {
  HuffDecodeTable dcLum, acLum, dcChrom, acChrom;
  StandardTables() {
    const HuffSpec* specs[4] = {&DcLumSpec, &AcLumSpec, &DcChromSpec, &AcChromSpec};
    HuffDecodeTable* tables[4] = {&dcLum, &acLum, &dcChrom, &acChrom};
    for (int t = 0; t < 4; ++t) {
      std::memcpy(tables[t]->bits, specs[t]->bits, sizeof tables[t]->bits);
      std::memcpy(tables[t]->huffVal, specs[t]->huffVal, sizeof tables[t]->huffVal);
      BuildHuffmanDecodeTable(*tables[t]);
    }
  }
};

// The MCU start of every row's first MCU, by one walk from the scan's start.
std::vector<McuStart> RowStartsOneWalk(const CWalkTables& tables, const std::vector<uint8_t>& bits, int perRow,
                                       int rows) {
  CScanWalker walker(tables, bits.data(), bits.size() - 8);
  walker.Seek(McuStart{});
  std::vector<McuStart> starts;
  for (int r = 0; r < rows; ++r) {
    starts.push_back(walker.Here());
    for (int c = 0; c < perRow; ++c) walker.WalkMcu();
  }
  return starts;
}

void ExpectStripsAtRowStarts(const std::vector<uint8_t>& bits, int width, int height, const std::string& what) {
  static const StandardTables standard;
  const CWalkTables tables(standard.dcLum, standard.acLum, standard.dcChrom, standard.acChrom, 6);
  const int perRow = (width + 15) / 16;
  const int rows = (height + 15) / 16;
  const std::vector<McuStart> expected = RowStartsOneWalk(tables, bits, perRow, rows);
  for (int threads : paralleltest::kThreadCounts) {
    const paralleltest::ScopedThreads scope(threads);
    const std::vector<DecodeStrip> strips =
        FindStripStarts(tables, bits.data(), bits.size() - 8, perRow, rows, threads);
    SCOPED_TRACE(what + ", " + std::to_string(threads) + " threads");
    if (rows < 8 || bits.size() - 8 < 256) continue;  // too little to be sure of a cut
    ASSERT_FALSE(strips.empty());
    int row = 0;
    for (const DecodeStrip& strip : strips) {
      ASSERT_EQ(strip.rows.begin, row);
      ASSERT_GT(strip.rows.end, strip.rows.begin);
      const McuStart& want = expected[static_cast<size_t>(strip.rows.begin)];
      ASSERT_EQ(strip.start.bit, want.bit) << "row " << strip.rows.begin;
      for (int c = 0; c < 3; ++c) ASSERT_EQ(strip.start.predictor[c], want.predictor[c]) << "row " << strip.rows.begin;
      row = strip.rows.end;
    }
    ASSERT_EQ(row, rows);
  }
}

// A JPP scan's bits, with the eight readable bytes after them.
std::vector<uint8_t> JppScan(const Bitmap24& picture, int quality) {
  std::vector<uint8_t> stream = codectest::EncodeOwnJpp(picture, quality);
  std::vector<uint8_t> bits(stream.begin() + 6, stream.end());
  bits.resize(bits.size() + 8, 0);
  return bits;
}

TEST(ParallelStripStartTest, WholeScansOfRandomPictures) {
  std::mt19937 random(3);
  static constexpr int kSizes[][2] = {{16, 32}, {100, 51}, {250, 97}, {640, 480}, {1000, 40}};
  for (const auto& size : kSizes) {
    for (Pattern pattern : {Pattern::Noise, Pattern::Smooth, Pattern::Edges}) {
      const Bitmap24 picture = fasttest::RandomPicture(size[0], size[1], pattern, random);
      for (int quality : {5, 75, 100}) {
        ExpectStripsAtRowStarts(JppScan(picture, quality), size[0], size[1],
                                std::to_string(size[0]) + " x " + std::to_string(size[1]));
      }
    }
  }
}

TEST(ParallelStripStartTest, DamagedCutAndExtendedScans) {
  std::mt19937 random(9);
  const Bitmap24 picture = fasttest::RandomPicture(320, 240, Pattern::Smooth, random);
  const std::vector<uint8_t> whole = JppScan(picture, 75);
  const size_t length = whole.size() - 8;
  for (int trial = 0; trial < 30; ++trial) {
    std::vector<uint8_t> bits = whole;
    std::string what;
    switch (trial % 3) {
      case 0:  // flipped bits
        for (int f = 0; f < 1 + trial; ++f) bits[random() % length] ^= static_cast<uint8_t>(1u << (random() % 8));
        what = "flipped bits";
        break;
      case 1:  // cut short: the last rows decode from 0-bits
        bits.resize(random() % length + 8);
        std::memset(bits.data() + bits.size() - 8, 0, 8);
        what = "cut to " + std::to_string(bits.size() - 8);
        break;
      default:  // random bytes, or more data than the picture needs
        if (trial % 2 == 0) {
          for (size_t i = 0; i < length; ++i) bits[i] = static_cast<uint8_t>(random());
          what = "random bytes";
        } else {
          bits.insert(bits.end() - 8, whole.begin(), whole.end() - 8);
          what = "doubled";
        }
        break;
    }
    ExpectStripsAtRowStarts(bits, picture.width, picture.height, what + ", trial " + std::to_string(trial));
  }
}

// Reference unstuffing, byte by byte, as the decoders' readers take the data.
std::vector<uint8_t> UnstuffOneByOne(const std::vector<uint8_t>& data, bool& stopped) {
  std::vector<uint8_t> out;
  stopped = false;
  for (size_t at = 0; at < data.size(); ++at) {
    if (data[at] != 0xFF) {
      out.push_back(data[at]);
      continue;
    }
    size_t next = at + 1;
    while (next < data.size() && data[next] == 0xFF) ++next;
    if (next < data.size() && data[next] == 0x00) {
      out.push_back(0xFF);
      at = next;
    } else {
      stopped = true;
      break;
    }
  }
  return out;
}

TEST(ParallelStripStartTest, UnstuffedJpegBitsEqualTheReadersBytes) {
  std::mt19937 random(21);
  for (int trial = 0; trial < 60; ++trial) {
    // Runs of 0xFF with 0x00, fill bytes, markers and a 0xFF at the very end, at many sizes.
    const size_t size = trial < 30 ? random() % 64 : 300000 + random() % 900000;
    std::vector<uint8_t> data(size);
    for (uint8_t& byte : data) {
      const unsigned pick = random() % 64;
      byte = pick == 0 ? 0xFF : (pick == 1 ? 0x00 : static_cast<uint8_t>(random()));
    }
    for (size_t i = 0; i + 1 < size; ++i) {
      if (data[i] == 0xFF && data[i + 1] != 0xFF && random() % 500 != 0) data[i + 1] = 0x00;
    }
    if (trial % 7 == 0 && size > 0) data.back() = 0xFF;
    bool stopped = false;
    const std::vector<uint8_t> expected = UnstuffOneByOne(data, stopped);
    for (int threads : {1, 3, 16}) {
      ScanBitString bits;
      ASSERT_TRUE(UnstuffJpegScan(data.data(), data.size(), threads, bits));
      ASSERT_EQ(bits.length, expected.size()) << "trial " << trial << ", " << threads << " threads";
      ASSERT_EQ(bits.stopped, stopped);
      ASSERT_EQ(std::memcmp(bits.storage.get(), expected.data(), expected.size()), 0);
    }
  }
}

}  // namespace
