// Where the threaded decoder starts its strips: for scans whole, damaged and cut short, every
// strip must start at the bit and with the DC predictors one walk from the scan's start finds at
// that MCU row, whatever the number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FastSupport.h"
#include "ParallelSupport.h"
#include "codec/JppEncoder.h"
#include "codec/ScanBits.h"
#include "codec/StripStartFinder.h"
#include "codec/ThreadPool.h"
#include "support/CodecTestImages.h"

using namespace orvo;

namespace {

using codectest::Bitmap24;
using fasttest::Pattern;

// Standard Huffman tables ready for decoding. The two arrays in the constructor must list the
// tables in the same order, because each spec is copied into the decode table at the same index
// before its look-up data is built from bits and huffVal.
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
  // The last eight bytes are padding and not scan data, so the end given to the walker leaves them
  // out. The vector must hold at least eight bytes, or the subtraction wraps round.
  CScanWalker walker(tables, bits.data(), bits.size() - 8);
  walker.Seek(McuStart{});
  std::vector<McuStart> starts;
  for (int r = 0; r < rows; ++r) {
    // Taken before the row is walked, so entry r is the state in front of row r's first MCU, with
    // all earlier rows already added to the predictors.
    starts.push_back(walker.Here());
    for (int c = 0; c < perRow; ++c) walker.WalkMcu();
  }
  return starts;
}

// Compares the strips found for each thread count with the row starts of a single walk. `bits`
// must end in eight padding bytes, and the picture is taken as 16 x 16 MCUs of six blocks, with
// partly filled MCUs counted whole: 250 x 97 gives 16 MCUs per row and 7 rows.
void ExpectStripsAtRowStarts(const std::vector<uint8_t>& bits, int width, int height, const std::string& what) {
  static const StandardTables standard;
  const CWalkTables tables(standard.dcLum, standard.acLum, standard.dcChrom, standard.acChrom, 6);
  const int perRow = (width + 15) / 16;
  const int rows = (height + 15) / 16;
  const std::vector<McuStart> expected = RowStartsOneWalk(tables, bits, perRow, rows);
  for (int threads : paralleltest::kThreadCounts) {
    const paralleltest::ScopedThreads scope(threads);
    const std::vector<DecodeStrip> strips =
        FindStripStarts(tables, bits.data(), bits.size() - 8, perRow, rows, threads, CThreadPool::Process());
    SCOPED_TRACE(what + ", " + std::to_string(threads) + " threads");
    // Below eight MCU rows or 256 scan bytes the finder is still called, but an empty plan is
    // allowed and the strips are not compared. 320 x 240 has 15 rows and so passes the row limit.
    if (rows < 8 || bits.size() - 8 < 256) continue;  // too little to be sure of a cut
    ASSERT_FALSE(strips.empty());
    int row = 0;
    for (const DecodeStrip& strip : strips) {
      // Each strip must begin where the one before ended. With the final check that the last one
      // ends at `rows`, this rules out gaps, overlaps and missing rows.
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
  // The scan begins after the first six bytes of the stream. Its bytes are used as they are, with
  // no unstuffing, and callers subtract the eight added zero bytes again to get the scan's length.
  std::vector<uint8_t> bits(stream.begin() + 6, stream.end());
  bits.resize(bits.size() + 8, 0);
  return bits;
}

// A random prefix code of `symbols` symbols (lengths 1..16, the code space not always full), its
// symbols drawn from `values`.
void RandomTable(std::mt19937& random, const std::vector<uint8_t>& values, HuffDecodeTable& table) {
  std::memset(&table, 0, sizeof table);
  std::vector<uint8_t> pool = values;
  std::shuffle(pool.begin(), pool.end(), random);
  // An upper limit, not a promise: the draws below may give fewer symbols, even none, and then no
  // bit pattern has a code.
  const int wanted = 1 + static_cast<int>(random() % pool.size());
  int left = 2;  // codes of the current length still free
  int count = 0;
  for (int length = 1; length <= 16 && count < wanted; ++length) {
    // One code stays free at each length below 16, so longer codes always have a prefix to grow
    // from. At length 1 two codes are free and at most one is taken; taking it leaves one, which
    // becomes two free codes at length 2, while taking none leaves four. At length 16 the last
    // code may go too.
    const int most = std::min(left - (length < 16 ? 1 : 0), wanted - count);
    const int take = most > 0 ? static_cast<int>(random() % (most + 1)) : 0;
    table.bits[length] = static_cast<uint8_t>(take);
    count += take;
    left = 2 * (left - take);
  }
  for (int i = 0; i < count; ++i) table.huffVal[i] = pool[static_cast<size_t>(i)];
  BuildHuffmanDecodeTable(table);
}

// The walk of T.81 Figure F.16 bit by bit, as the reference decoder reads (0-bits past the end).
class CBitByBitWalk {
 public:
  // Keeps references to the bits and to the array of table pointers, so both must outlive the
  // walk. The array order is DC and AC for luminance, then DC and AC for chrominance, which is
  // what the index 2 * t relies on.
  CBitByBitWalk(const std::vector<uint8_t>& bits, const HuffDecodeTable* (&tables)[4], int blocks)
      : bits_(bits), tables_(tables), blocks_(blocks) {}
  McuStart Here() const {
    McuStart here;
    here.bit = at_;
    for (int c = 0; c < 3; ++c) here.predictor[c] = predictor_[c];
    return here;
  }
  void WalkMcu() {
    for (int b = 0; b < blocks_; ++b) {
      // The last two blocks of an MCU are chrominance and those before are luminance. With six
      // blocks, 0 to 3 use predictor 0, block 4 uses 1 and block 5 uses 2; with three blocks each
      // has its own predictor.
      const int t = b < blocks_ - 2 ? 0 : 1;
      const int s = Decode(*tables_[2 * t]);
      const uint32_t r = Take(s);
      // A value whose top bit is 0 stands for a negative difference. With s = 3, r = 5 stays 5,
      // while r = 2 is below 4 and becomes 2 - 8 + 1 = -5. Size 0 is handled apart because the
      // shift by s - 1 would be negative.
      const int32_t value = s == 0 ? 0
                                   : (static_cast<int32_t>(r) < (1 << (s - 1)) ? static_cast<int32_t>(r) - (1 << s) + 1
                                                                               : static_cast<int32_t>(r));
      // Unsigned, so that sums from random or damaged data wrap round instead of overflowing a
      // signed type.
      predictor_[b < blocks_ - 2 ? 0 : b - blocks_ + 3] += static_cast<uint32_t>(value);
      // Coefficients are only counted, not stored, so a run that carries k past 63 simply ends the
      // block. The symbol 0x32 takes 2 bits and moves k on by 4.
      for (int k = 1; k < 64;) {
        const int rs = Decode(*tables_[2 * t + 1]);
        if ((rs & 15) != 0) {
          Take(rs & 15);
          k += (rs >> 4) + 1;
        } else if (rs == 0xF0) {
          k += 16;
        } else {
          // Besides 0x00, any other symbol with a zero low half except 0xF0 ends the block, and so
          // does the 0 that Decode returns when no code matches.
          break;
        }
      }
    }
  }

 private:
  uint32_t Bit() {
    const uint64_t byte = at_ >> 3;
    const uint32_t bit = byte < bits_.size() ? (bits_[byte] >> (7 - (at_ & 7))) & 1 : 0;
    // The position moves on past the end of the data too, so Here() can report a bit beyond the
    // last byte.
    ++at_;
    return bit;
  }
  uint32_t Take(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }
  // Lengthens the code bit by bit until it is no greater than the largest code of its length, then
  // finds the symbol by its distance from the smallest one.
  int Decode(const HuffDecodeTable& table) {
    int32_t code = static_cast<int32_t>(Bit());
    int length = 1;
    while (length <= 16 && code > table.maxCode[length]) {
      code = (code << 1) | static_cast<int32_t>(Bit());
      ++length;
    }
    // By now 17 bits have been consumed, and the walker under test must move on by as many to stay
    // in step.
    if (length > 16) return 0;
    return table.huffVal[table.valPtr[length] + code - table.minCode[length]];
  }
  const std::vector<uint8_t>& bits_;
  const HuffDecodeTable* (&tables_)[4];
  int blocks_;
  uint64_t at_ = 0;
  uint32_t predictor_[3] = {};
};

// The trial number modulo 3 picks the input: 0 gives standard tables over an encoded picture, 1
// random tables over random bytes, and 2 the same with some bytes set to 0xFF or 0x00.
TEST(ParallelStripStartTest, WalkerTakesTheBitsOfABitByBitDecodeForAnyTable) {
  // Random tables (1-bit codes, 16-bit codes, codes the look-ups cannot hold, incomplete code
  // spaces) over random bits and over our own scans: every MCU start and predictor must agree.
  std::mt19937 random(17);
  std::vector<uint8_t> dcValues, acValues;
  for (int v = 0; v < 12; ++v) dcValues.push_back(static_cast<uint8_t>(v));
  for (int v = 0; v < 256; ++v) acValues.push_back(static_cast<uint8_t>(v));
  const StandardTables standard;
  for (int trial = 0; trial < 60; ++trial) {
    HuffDecodeTable random4[4];
    const HuffDecodeTable* tables[4] = {&standard.dcLum, &standard.acLum, &standard.dcChrom, &standard.acChrom};
    std::vector<uint8_t> bits(2000 + random() % 6000);
    if (trial % 3 != 0) {
      for (int t = 0; t < 4; ++t) {
        RandomTable(random, t % 2 == 0 ? dcValues : acValues, random4[t]);
        tables[t] = &random4[t];
      }
      for (uint8_t& byte : bits) byte = static_cast<uint8_t>(random());
      if (trial % 3 == 2) {  // long runs of 1-bits and of 0-bits
        for (size_t i = 0; i < bits.size(); i += 1 + random() % 64) bits[i] = random() % 2 ? 0xFF : 0x00;
      }
    } else {
      const Bitmap24 picture = fasttest::RandomPicture(96 + 16 * trial, 64, Pattern::Noise, random);
      bits = JppScan(picture, trial % 2 ? 100 : 40);
      bits.resize(bits.size() - 8);
    }
    // Three blocks are also tried on a scan coded with six, as in trial 9. The decoded values then
    // mean nothing, but both walks must still agree on them.
    const int blocks = trial % 4 == 1 ? 3 : 6;
    const CWalkTables walkTables(*tables[0], *tables[1], *tables[2], *tables[3], blocks);
    CScanWalker walker(walkTables, bits.data(), bits.size());
    walker.Seek(McuStart{});
    CBitByBitWalk expected(bits, tables, blocks);
    // Goes on until 64 bits past the end, so the 0-bits read there are compared as well; the MCU
    // limit bounds the time of a trial.
    for (int mcu = 0; mcu < 4000 && expected.Here().bit < 8 * bits.size() + 64; ++mcu) {
      expected.WalkMcu();
      walker.WalkMcu();
      const McuStart got = walker.Here(), want = expected.Here();
      ASSERT_EQ(got.bit, want.bit) << "trial " << trial << ", MCU " << mcu;
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(got.predictor[c], want.predictor[c]) << "trial " << trial << ", MCU " << mcu;
    }
  }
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
  // Length without the padding, so that the damage below falls on scan bytes alone.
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
        // Keeps 0 to length - 1 scan bytes plus eight more, which may still hold scan data and are
        // therefore cleared on the next line.
        bits.resize(random() % length + 8);
        std::memset(bits.data() + bits.size() - 8, 0, 8);
        what = "cut to " + std::to_string(bits.size() - 8);
        break;
      default:  // random bytes, or more data than the picture needs
        if (trial % 2 == 0) {
          for (size_t i = 0; i < length; ++i) bits[i] = static_cast<uint8_t>(random());
          what = "random bytes";
        } else {
          // The second copy goes in front of the padding, which keeps the eight zero bytes at the
          // end.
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
    // Any number of 0xFF bytes before a 0x00 yields a single 0xFF: both FF 00 and FF FF 00 give
    // FF. Followed by another value or by the end of the data, the run gives no byte and stops the
    // reading.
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
    // Turns nearly every 0xFF followed by another value into a stuffed pair, leaving about one in
    // 500 alone, so that long stretches pass before a marker stops the scan. Runs of 0xFF are kept
    // as fill bytes.
    for (size_t i = 0; i + 1 < size; ++i) {
      if (data[i] == 0xFF && data[i + 1] != 0xFF && random() % 500 != 0) data[i + 1] = 0x00;
    }
    if (trial % 7 == 0 && size > 0) data.back() = 0xFF;
    bool stopped = false;
    const std::vector<uint8_t> expected = UnstuffOneByOne(data, stopped);
    for (int threads : {1, 3, 16}) {
      // A fresh result for each thread count, so nothing from an earlier run can make a later one
      // pass.
      ScanBitString bits;
      ASSERT_TRUE(UnstuffJpegScan(data.data(), data.size(), threads, CThreadPool::Process(), bits));
      // The length is asserted first because the comparison below reads expected.size() bytes from
      // the result.
      ASSERT_EQ(bits.length, expected.size()) << "trial " << trial << ", " << threads << " threads";
      ASSERT_EQ(bits.stopped, stopped);
      ASSERT_EQ(std::memcmp(bits.bytes(), expected.data(), expected.size()), 0);
    }
  }
}

}  // namespace
