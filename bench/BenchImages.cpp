/*
 * Loads a folder of pictures and lays them out as one larger picture. LoadBmpFolder returns the
 * pictures that Tile repeats, row by row, until the requested height is reached.
 */
#include "BenchImages.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "tools/Bmp24.h"

namespace bench {

std::vector<tools::Picture24> LoadBmpFolder(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives no entries instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".bmp") paths.push_back(entry.path().string());
  }
  // Directory order is unspecified; sorting gives the same tiles in the same order on every run.
  std::sort(paths.begin(), paths.end());
  std::vector<tools::Picture24> pictures;
  for (const std::string& path : paths) {
    tools::Picture24 picture;
    if (tools::LoadBmp24(path, picture)) pictures.push_back(std::move(picture));
  }
  return pictures;
}

tools::Picture24 Tile(const std::vector<tools::Picture24>& tiles, int width, int height) {
  tools::Picture24 out(width, height);
  if (tiles.empty()) return out;
  int index = 0;
  for (int ty = 0; ty < height;) {
    int rowHeight = 0;
    for (int tx = 0; tx < width; ++index) {
      const tools::Picture24& tile = tiles[index % tiles.size()];
      const bool mirror = (index % 2) == 1;
      // Tiles at the right and bottom edges are cut to fit.
      const int w = std::min(tile.width, width - tx);
      const int h = std::min(tile.height, height - ty);
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = tile.At(0, y);
        std::uint8_t* dst = out.At(tx, ty + y);
        for (int x = 0; x < w; ++x) {
          // A mirrored tile 100 wide, cut to 30, takes its columns 99 down to 70.
          const int sx = mirror ? tile.width - 1 - x : x;
          std::memcpy(dst + 3 * x, src + 3 * sx, 3);
        }
      }
      tx += w;
      rowHeight = std::max(rowHeight, h);
    }
    ty += rowHeight;
  }
  return out;
}

}  // namespace bench
