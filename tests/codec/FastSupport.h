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

// Every supported path other than Reference.
std::vector<CodecPath> FastPaths();

// Noise, smooth gradients with noise, or hard-edged saturated blocks: the last kind drives the
// forward DCT towards its largest coefficients.
enum class Pattern { Noise, Smooth, Edges };
codectest::Bitmap24 RandomPicture(int width, int height, Pattern pattern, std::mt19937& random);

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
