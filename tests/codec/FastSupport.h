// What the bit-identity tests of the vector code share: the paths this processor can run besides
// the reference, seeded random pictures and a switch of the process-wide default path.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/CodecPath.h"
#include "support/CodecTestImages.h"

namespace fasttest {

// The codec's own names, in the words of its tests.
using namespace orvo;

// Every supported path other than Reference.
std::vector<CodecPath> FastPaths();

// Noise, smooth gradients with noise, or hard-edged saturated blocks: the last kind drives the
// forward DCT towards its largest coefficients.
enum class Pattern { Noise, Smooth, Edges };
codectest::Bitmap24 RandomPicture(int width, int height, Pattern pattern, std::mt19937& random);

// Picture sizes around the 8 x 8 and 16 x 16 grid, thin strips and single pixels: every edge case
// of MCU padding and row order.
inline constexpr int kOddSizes[][2] = {{1, 1},  {2, 3},  {15, 17}, {16, 16},  {17, 15}, {31, 33},
                                       {33, 7}, {7, 49}, {64, 64}, {100, 51}, {129, 2}, {3, 130}};

// A damaged stream and what was done to it.
struct DamagedStream {
  bool jpp = false;
  std::vector<uint8_t> data;
  std::string what;
};
// Damaged forms of a JPEG and a JPP stream: random bytes written over the coded data (codes of no
// symbol, runs past 63, odd markers), cuts anywhere in it, a marker, fill bytes and stuffed bytes
// inserted in the middle and at the end of the JPEG, and nothing but the headers.
std::vector<DamagedStream> DamagedStreams(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& jpp, int trials,
                                          std::mt19937& random);

// Corpus photographs used by the tests (a few, to keep the suite fast); empty without the corpus.
std::vector<std::string> CorpusPhotographs();

// Sets the default codec path for the lifetime of the object.
class ScopedCodecPath {
 public:
  explicit ScopedCodecPath(CodecPath path) : previous_(DefaultCodecPath()) { SetDefaultCodecPath(path); }
  ~ScopedCodecPath() { SetDefaultCodecPath(previous_); }
  ScopedCodecPath(const ScopedCodecPath&) = delete;
  ScopedCodecPath& operator=(const ScopedCodecPath&) = delete;

 private:
  CodecPath previous_;
};

}  // namespace fasttest
