#include "FastSupport.h"

#include "common/TestPaths.h"

namespace fasttest {

std::vector<CodecPath> FastPaths() {
  std::vector<CodecPath> paths;
  for (CodecPath path : {CodecPath::Sse2, CodecPath::Avx2}) {
    if (CodecPathSupported(path)) paths.push_back(path);
  }
  return paths;
}

codectest::Bitmap24 RandomPicture(int width, int height, Pattern pattern, std::mt19937& random) {
  codectest::Bitmap24 picture(width, height);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> jitter(-12, 12);
  const int phase = byte(random);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = picture.At(x, y);
      for (int c = 0; c < 3; ++c) {
        int v = 0;
        switch (pattern) {
          case Pattern::Noise:
            v = byte(random);
            break;
          case Pattern::Smooth:
            v = (x * (c + 1) * 3 + y * (3 - c) * 2 + phase) % 256 + jitter(random);
            break;
          case Pattern::Edges:
            // Alternating extremes in blocks of 1 to 4 pixels, differing per channel.
            v = (((x >> (c % 3)) + (y >> ((c + 1) % 3)) + phase) & 1) != 0 ? 255 : 0;
            break;
        }
        p[c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  return picture;
}

std::vector<std::string> CorpusPhotographs() {
  std::vector<std::string> paths;
  if (testpaths::SharedDir().empty()) return paths;
  for (const char* name : {"photo-bmp/kodim01.bmp", "photo-bmp/kodim13.bmp", "photo-bmp/kodim23.bmp"}) {
    const std::string path = testpaths::Corpus(name);
    if (testpaths::FileExists(path)) paths.push_back(path);
  }
  return paths;
}

}  // namespace fasttest
