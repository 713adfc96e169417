// What compare prints: one point a codec and setting, as a table, CSV or JSON, and the
// rate-distortion chart as SVG.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

struct ComparePoint {
  std::string codec;
  std::string setting;  // "q75" or "r50"
  std::size_t bytes = 0;
  double psnr = 0;  // over the red, green and blue samples; +infinity when lossless
  double saveMs = 0;
  double openMs = 0;
};

struct CompareResult {
  std::string image;
  int width = 0;
  int height = 0;
  std::vector<ComparePoint> points;

  double BitsPerPixel(const ComparePoint& p) const;
  double Ratio(const ComparePoint& p) const;  // raw 24-bit pixels over the file
};

enum class CompareFormat { kTable, kCsv, kJson };

void PrintCompare(std::FILE* out, const CompareResult& result, CompareFormat format);
bool WriteComparePlot(const std::string& path, const CompareResult& result);
