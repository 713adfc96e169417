// Icons 128 (the program), 129 to 132 (BMP, JPG, JPC and JP2 documents) and 146 (the Usage
// dialog), drawn as shapes on a 32-unit grid so that any size comes out sharp. Each pixel is the
// average of 4 x 4 samples, which smooths the edges.
#include <algorithm>
#include <cmath>

#include "platform/ResourceRegistry.h"
#include "res/ResourceParts.h"

namespace res {

namespace {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

constexpr Rgba Colour(std::uint32_t rgb) {
  return {static_cast<float>((rgb >> 16) & 0xFF), static_cast<float>((rgb >> 8) & 0xFF), static_cast<float>(rgb & 0xFF),
          255.0f};
}

// Letters of the document badges, 3 x 5 cells, rows top-down.
struct Glyph {
  char letter;
  const char* rows[5];
};
constexpr Glyph kGlyphs[] = {
    {'B', {"110", "101", "110", "101", "110"}}, {'M', {"101", "111", "111", "101", "101"}},
    {'P', {"110", "101", "110", "100", "100"}}, {'J', {"001", "001", "001", "101", "010"}},
    {'G', {"011", "100", "101", "101", "011"}}, {'C', {"011", "100", "100", "100", "011"}},
    {'2', {"110", "001", "010", "100", "111"}},
};

// Whether (x, y) falls on a lit cell of the word drawn with cells of `cell` units from (left, top).
bool OnWord(const char* word, float left, float top, float cell, float x, float y) {
  for (int i = 0; word[i]; ++i) {
    const float glyphLeft = left + static_cast<float>(i) * 4.0f * cell;
    const int col = static_cast<int>(std::floor((x - glyphLeft) / cell));
    const int row = static_cast<int>(std::floor((y - top) / cell));
    if (col < 0 || col > 2 || row < 0 || row > 4) continue;
    for (const Glyph& glyph : kGlyphs) {
      if (glyph.letter == word[i] && glyph.rows[row][col] == '1') return true;
    }
  }
  return false;
}

bool InCircle(float x, float y, float cx, float cy, float radius) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// A small landscape in the box (left, top, width, height): sky, sun, two hills. Where `blocky`,
// the right half is drawn in coarse blocks, as a block coder sees it.
Rgba Landscape(float x, float y, float left, float top, float width, float height, bool blocky) {
  float u = (x - left) / width;
  float v = (y - top) / height;
  if (blocky && u > 0.5f) {
    constexpr float kBlock = 1.0f / 12.0f;
    u = (std::floor(u / kBlock) + 0.5f) * kBlock;
    v = (std::floor(v / kBlock) + 0.5f) * kBlock;
  }
  if (v > 0.62f + 0.12f * std::sin(u * 6.0f)) return Colour(0x2E8B3A);
  if (v > 0.72f - 0.18f * std::sin(u * 3.2f + 1.2f)) return Colour(0x4CB050);
  if (InCircle(u, v, 0.64f, 0.3f, 0.15f)) return Colour(0xFFC81E);
  const float t = std::clamp(v, 0.0f, 1.0f);
  return {70 + 150 * t, 140 + 90 * t, 230 + 20 * t, 255};
}

Rgba MainIcon(float x, float y) {
  // A framed picture on a rounded dark-blue tile.
  const float dx = std::max({2.0f - x, x - 30.0f, 0.0f});
  const float dy = std::max({2.0f - y, y - 30.0f, 0.0f});
  if (x < 0 || y < 0 || x > 32 || y > 32) return {};
  if (dx * dx + dy * dy > 4.0f && (x < 2 || x > 30) && (y < 2 || y > 30)) return {};
  if (x < 4 || x > 28 || y < 4 || y > 28) return Colour(0x1F3A78);
  return Landscape(x, y, 4, 4, 24, 24, true);
}

// A page with a folded corner, a picture in its upper half and a coloured band with the word.
Rgba DocumentIcon(float x, float y, const char* word, std::uint32_t band) {
  constexpr float kLeft = 3, kRight = 29, kTop = 1, kBottom = 31, kFold = 7;
  if (x < kLeft || x > kRight || y < kTop || y > kBottom) return {};
  const float fromCorner = (kRight - x) + (y - kTop);
  if (fromCorner < kFold) return {};
  const bool edge = x < kLeft + 1 || x > kRight - 1 || y > kBottom - 1 || y < kTop + 1 || fromCorner < kFold + 1.0f;
  if (edge) return Colour(0x505050);
  if (x > kRight - kFold && y < kTop + kFold && (x - (kRight - kFold)) < (y - kTop)) return Colour(0xD8D8D8);
  if (y >= 19 && y <= 29) {
    if (OnWord(word, 5.5f, 20.0f, 1.6f, x, y)) return Colour(0xFFFFFF);
    return Colour(band);
  }
  if (x >= 6 && x <= 22 && y >= 5 && y <= 17) return Landscape(x, y, 6, 5, 16, 12, false);
  return Colour(0xFFFFFF);
}

// Two pages and the arrow of a transcoding between them.
Rgba UsageIcon(float x, float y) {
  auto page = [&](float left, float top, std::uint32_t fill) -> Rgba {
    if (x < left || x > left + 13 || y < top || y > top + 17) return {};
    if (x < left + 1 || x > left + 12 || y < top + 1 || y > top + 16) return Colour(0x404040);
    if (y > top + 4 && static_cast<int>(y - top) % 3 == 0 && x > left + 3 && x < left + 10) return Colour(0x606060);
    return Colour(fill);
  };
  const Rgba back = page(1, 2, 0xE8F0FF);
  const Rgba front = page(18, 13, 0xFFF0D8);
  if (front.a > 0) return front;
  // The arrow from the first page to the second.
  const bool shaft = y > 12 && y < 16 && x > 12 && x < 22;
  const bool head = x >= 22 && x < 29 && std::fabs(y - 14) < (29 - x) * 0.8f && y < 22;
  if (shaft || head) return Colour(0xD03020);
  return back;
}

Rgba Shade(UINT id, float x, float y) {
  switch (id) {
    case IDR_MAINFRAME:
      return MainIcon(x, y);
    case IDR_BMPTYPE:
      return DocumentIcon(x, y, "BMP", 0x2060C0);
    case IDR_JPGTYPE:
      return DocumentIcon(x, y, "JPG", 0xC04020);
    case IDR_JPCTYPE:
      return DocumentIcon(x, y, "JPC", 0x208060);
    case IDR_JP2TYPE:
      return DocumentIcon(x, y, "JP2", 0x7030A0);
    case IDI_USAGE:
      return UsageIcon(x, y);
    default:
      return {};
  }
}

std::vector<std::uint32_t> Paint(UINT id, int size) {
  constexpr int kSamples = 4;
  std::vector<std::uint32_t> pixels(static_cast<size_t>(size) * static_cast<size_t>(size));
  const float scale = 32.0f / static_cast<float>(size);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const float x = (static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / kSamples) * scale;
          const float y = (static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / kSamples) * scale;
          const Rgba c = Shade(id, x, y);
          const float alpha = c.a / 255.0f;
          r += c.r * alpha;
          g += c.g * alpha;
          b += c.b * alpha;
          a += alpha;
        }
      }
      std::uint32_t out = 0;
      if (a > 0) {
        const auto channel = [](float v) { return static_cast<std::uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
        out = channel(a * 255.0f / (kSamples * kSamples)) << 24 | channel(r / a) << 16 | channel(g / a) << 8 |
              channel(b / a);
      }
      pixels[static_cast<size_t>(py) * static_cast<size_t>(size) + static_cast<size_t>(px)] = out;
    }
  }
  return pixels;
}

}  // namespace

void RegisterIcons() {
  for (UINT id : {IDR_MAINFRAME, IDR_BMPTYPE, IDR_JPGTYPE, IDR_JPCTYPE, IDR_JP2TYPE, IDI_USAGE}) {
    resource::AddIcon(id, &Paint);
  }
}

}  // namespace res
