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

}  // namespace bench
