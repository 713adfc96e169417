// Benchmark pictures built from the corpus photographs.
#pragma once

#include <string>
#include <vector>

#include "tools/Picture24.h"

namespace bench {

// Every .bmp under folder, in name order, that tools::LoadBmp24 reads.
std::vector<tools::Picture24> LoadBmpFolder(const std::string& folder);

// A width x height picture covered by the tiles in turn, left to right and top to bottom; every
// other tile is mirrored so that no two neighbours meet at the same edge.
tools::Picture24 Tile(const std::vector<tools::Picture24>& tiles, int width, int height);

}  // namespace bench
