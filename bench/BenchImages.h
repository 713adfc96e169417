// Benchmark pictures: 24-bit bottom-up pixel rows (blue, green, red, rows padded to 4 bytes),
// built from the corpus photographs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Picture {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> rows;
};

// Reads an uncompressed 24-bit BMP with a 54-byte header; false for anything else.
bool LoadBmp24(const std::string& path, Picture& picture);

// Every .bmp under folder, in name order, that LoadBmp24 reads.
std::vector<Picture> LoadBmpFolder(const std::string& folder);

// A width x height picture covered by the tiles in turn, left to right and top to bottom; every
// other tile is mirrored so that no two neighbours meet at the same edge.
Picture Tile(const std::vector<Picture>& tiles, int width, int height);

// The set-up of the tiled-picture benchmarks: options [--runs N] [--corpus DIR] [--width W
// --height H], the tiles read from DIR and the picture tiled from them.
struct TiledBench {
  int runs = 7;
  int width = 4608;   // 6 x 768
  int height = 3072;  // 6 x 512: 14.2 megapixels
  std::string corpus;
  std::vector<Picture> tiles;
  Picture picture;
};

// Parses the options (DIR defaults to defaultCorpus) and builds the picture. Returns 0 when set,
// else the exit code, after saying why on stderr.
int SetUpTiledBench(int argc, char** argv, const std::string& defaultCorpus, TiledBench& setup);

}  // namespace bench
