#include "BenchImages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace bench {

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

}  // namespace

bool LoadBmp24(const std::string& path, Picture& picture) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const int32_t w = static_cast<int32_t>(Le32(&bytes[18]));
  const int32_t h = static_cast<int32_t>(Le32(&bytes[22]));
  if (Le32(&bytes[10]) != 54 || (bytes[28] | (bytes[29] << 8)) != 24 || Le32(&bytes[30]) != 0 || w <= 0 || h <= 0) {
    return false;
  }
  Picture result;
  result.width = w;
  result.height = h;
  result.stride = (3 * w + 3) / 4 * 4;
  const size_t size = static_cast<size_t>(result.stride) * h;
  if (bytes.size() < 54 + size) return false;
  result.rows.assign(bytes.begin() + 54, bytes.begin() + 54 + size);
  picture = std::move(result);
  return true;
}

std::vector<Picture> LoadBmpFolder(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".bmp") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<Picture> pictures;
  for (const std::string& path : paths) {
    Picture picture;
    if (LoadBmp24(path, picture)) pictures.push_back(std::move(picture));
  }
  return pictures;
}

Picture Tile(const std::vector<Picture>& tiles, int width, int height) {
  Picture out;
  out.width = width;
  out.height = height;
  out.stride = (3 * width + 3) / 4 * 4;
  out.rows.assign(static_cast<size_t>(out.stride) * height, 0);
  if (tiles.empty()) return out;
  int index = 0;
  // Picture rows from the top; memory row = height - 1 - y.
  for (int ty = 0; ty < height;) {
    int rowHeight = 0;
    for (int tx = 0; tx < width; ++index) {
      const Picture& tile = tiles[index % tiles.size()];
      const bool mirror = (index % 2) == 1;
      const int w = std::min(tile.width, width - tx);
      const int h = std::min(tile.height, height - ty);
      for (int y = 0; y < h; ++y) {
        const uint8_t* src = tile.rows.data() + static_cast<size_t>(tile.height - 1 - y) * tile.stride;
        uint8_t* dst = out.rows.data() + static_cast<size_t>(height - 1 - (ty + y)) * out.stride + 3 * tx;
        for (int x = 0; x < w; ++x) {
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

int SetUpTiledBench(int argc, char** argv, const std::string& defaultCorpus, TiledBench& setup) {
  setup.corpus = defaultCorpus;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--runs") {
      setup.runs = std::atoi(argv[i + 1]);
    } else if (option == "--corpus") {
      setup.corpus = argv[i + 1];
    } else if (option == "--width") {
      setup.width = std::atoi(argv[i + 1]);
    } else if (option == "--height") {
      setup.height = std::atoi(argv[i + 1]);
    } else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return 2;
    }
  }
  setup.tiles = LoadBmpFolder(setup.corpus);
  if (setup.tiles.empty()) {
    std::fprintf(stderr, "no 24-bit BMP photographs in %s\n", setup.corpus.c_str());
    return 1;
  }
  if (setup.runs < 1 || setup.width < 1 || setup.height < 1 || setup.width > 65535 || setup.height > 65535) {
    std::fprintf(stderr, "bad --runs, --width or --height\n");
    return 2;
  }
  setup.picture = Tile(setup.tiles, setup.width, setup.height);
  return 0;
}

}  // namespace bench
