/*
 * Supplies the codec tests with the paths to compare, pictures to encode and broken streams to
 * decode. A test can build a picture here, encode it, and pass both encoded streams back to be
 * damaged, which is done on copies. The random parts draw from a generator the caller owns, so the
 * order of calls decides what each one produces.
 */
#include "FastSupport.h"

#include <cstddef>

#include "codec/JpegEncoder.h"
#include "common/TestPaths.h"

using namespace orvo;

namespace fasttest {

// Reference is left out because the tests compare against it. The list is empty where none of the
// four is supported.
std::vector<CodecPath> FastPaths() {
  std::vector<CodecPath> paths;
  for (CodecPath path : {CodecPath::Portable, CodecPath::Sse2, CodecPath::Sse41, CodecPath::Avx2}) {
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
            // A slope per channel plus noise: x = 10, y = 5, c = 0 and phase 0 give 30 + 30 = 60
            // before the jitter. The remainder wraps at 256, so the slope drops back to 0 there.
            v = (x * (c + 1) * 3 + y * (3 - c) * 2 + phase) % 256 + jitter(random);
            break;
          case Pattern::Edges:
            // Alternating extremes in blocks of 1 to 4 pixels, differing per channel.
            v = (((x >> (c % 3)) + (y >> ((c + 1) % 3)) + phase) & 1) != 0 ? 255 : 0;
            break;
        }
        // Jitter can take Smooth from -12 to 267; without the clamp -12 would wrap to 244.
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

std::vector<DamagedStream> DamagedStreams(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& jpp, int trials,
                                          std::mt19937& random) {
  std::vector<DamagedStream> streams;
  // Positions start after the header, so random damage and cuts leave it whole. Each stream must
  // be longer than its header, or the range is empty.
  std::uniform_int_distribution<size_t> jpegAt(kJpegHeaderSize, jpeg.size() - 1);
  std::uniform_int_distribution<size_t> jppAt(6, jpp.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int trial = 0; trial < trials; ++trial) {
    std::vector<uint8_t> badJpeg = jpeg, badJpp = jpp;
    // Trials change 1 to 7 bytes; a position can come up twice, or a byte be replaced by its own
    // value.
    for (int i = 0; i < 1 + trial % 7; ++i) {
      badJpeg[jpegAt(random)] = static_cast<uint8_t>(byte(random));
      badJpp[jppAt(random)] = static_cast<uint8_t>(byte(random));
    }
    streams.push_back({false, badJpeg, "damaged JPEG " + std::to_string(trial)});
    streams.push_back({true, badJpp, "damaged JPP " + std::to_string(trial)});
    std::vector<uint8_t> cutJpeg(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(jpegAt(random)));
    std::vector<uint8_t> cutJpp(jpp.begin(), jpp.begin() + static_cast<ptrdiff_t>(jppAt(random)));
    streams.push_back({false, cutJpeg, "cut JPEG " + std::to_string(trial)});
    streams.push_back({true, cutJpp, "cut JPP " + std::to_string(trial)});
  }
  for (const std::vector<uint8_t>& insert :
       {std::vector<uint8_t>{0xFF, 0xD9}, std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00}, std::vector<uint8_t>{0xFF},
        std::vector<uint8_t>{0xFF, 0xD0}}) {
    std::vector<uint8_t> marked = jpeg;
    marked.insert(marked.begin() + static_cast<ptrdiff_t>(jpeg.size() / 2), insert.begin(), insert.end());
    streams.push_back({false, marked, "inserted bytes"});
    std::vector<uint8_t> ending = jpeg;
    ending.resize(jpeg.size() - 2);  // no EOI, ending in the coded data
    ending.insert(ending.end(), insert.begin(), insert.end());
    streams.push_back({false, ending, "inserted at the end"});
  }
  // The shortest streams: the header is complete and no byte of coded data follows.
  streams.push_back({false, std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + kJpegHeaderSize), "no data"});
  streams.push_back({true, std::vector<uint8_t>(jpp.begin(), jpp.begin() + 6), "no data"});
  return streams;
}

}  // namespace fasttest
