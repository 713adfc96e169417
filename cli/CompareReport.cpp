/*
 * Prints the measured points of a codec comparison as a table, CSV or JSON, and draws them as an
 * SVG chart of PSNR against bits per pixel. PrintCompare picks the printer; the printers and the
 * chart take their derived figures from BitsPerPixel and Ratio, so they agree with each other. A
 * PSNR that is not finite is printed as a word that suits the format and is left out of the chart.
 * WriteComparePlot first finds the range of the points, then builds the drawing in memory from
 * back to front, and opens the file last.
 */
#include "cli/CompareReport.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/PathParts.h"

namespace {

// The column's name says which samples it averages: the JPEG codecs code luma and chroma, so a
// PSNR over Y alone would read differently.
constexpr const char* kPsnrColumn = "PSNR (RGB)";

// Takes the word for a value that is not finite from the caller, since the formats differ: the
// table and CSV pass inf, JSON passes null.
std::string PsnrText(double psnr, const char* infinite) {
  if (!std::isfinite(psnr)) return infinite;
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", psnr);
  return text;
}

// CSV doubles a quote, JSON puts a backslash before a quote or backslash: a"b becomes a""b or
// a\"b. The enclosing quotes are left to the caller.
std::string Escaped(const std::string& text, bool json) {
  std::string out;
  for (char c : text) {
    if (json && (c == '"' || c == '\\')) out += '\\';
    if (!json && c == '"') out += '"';
    out += c;
  }
  return out;
}

void PrintTable(std::FILE* out, const CompareResult& r) {
  // Starting the product with 3.0 keeps it in floating point, so a large picture cannot overflow
  // int.
  std::fprintf(out, "%s: %d x %d, %.0f bytes of 24-bit pixels\n\n", r.image.c_str(), r.width, r.height,
               3.0 * r.width * r.height);
  std::fprintf(out, "%-17s %-7s %10s %8s %9s %11s %9s %9s\n", "codec", "setting", "bytes", "bpp", "ratio", kPsnrColumn,
               "save ms", "open ms");
  std::string previous;
  for (const ComparePoint& p : r.points) {
    // Sets the codecs apart with a blank line, but not before the first row. This counts on the
    // points of one codec standing next to each other.
    if (!previous.empty() && p.codec != previous) std::fprintf(out, "\n");
    previous = p.codec;
    std::fprintf(out, "%-17s %-7s %10zu %8.3f %9.2f %11s %9.2f %9.2f\n", p.codec.c_str(), p.setting.c_str(), p.bytes,
                 r.BitsPerPixel(p), r.Ratio(p), PsnrText(p.psnr, "inf").c_str(), p.saveMs, p.openMs);
  }
}

void PrintCsv(std::FILE* out, const CompareResult& r) {
  std::fprintf(out, "codec,setting,bytes,bpp,ratio,%s,save_ms,open_ms\n", kPsnrColumn);
  for (const ComparePoint& p : r.points) {
    // The codec's name is quoted and escaped; the setting is not, so it must hold no comma or
    // quote.
    std::fprintf(out, "\"%s\",%s,%zu,%.4f,%.3f,%s,%.3f,%.3f\n", Escaped(p.codec, false).c_str(), p.setting.c_str(),
                 p.bytes, r.BitsPerPixel(p), r.Ratio(p), PsnrText(p.psnr, "inf").c_str(), p.saveMs, p.openMs);
  }
}

void PrintJson(std::FILE* out, const CompareResult& r) {
  std::fprintf(out, "{\n  \"image\": \"%s\",\n  \"width\": %d,\n  \"height\": %d,\n  \"points\": [\n",
               Escaped(r.image, true).c_str(), r.width, r.height);
  // JSON allows no comma after the last element, so each object but the last is followed by one.
  // With no points the array is simply empty.
  for (std::size_t i = 0; i < r.points.size(); ++i) {
    const ComparePoint& p = r.points[i];
    // JSON has no infinity: a lossless point's PSNR is null.
    std::fprintf(out,
                 "    {\"codec\": \"%s\", \"setting\": \"%s\", \"bytes\": %zu, \"bpp\": %.4f, \"ratio\": %.3f, "
                 "\"%s\": %s, \"save_ms\": %.3f, \"open_ms\": %.3f}%s\n",
                 Escaped(p.codec, true).c_str(), p.setting.c_str(), p.bytes, r.BitsPerPixel(p), r.Ratio(p), kPsnrColumn,
                 PsnrText(p.psnr, "null").c_str(), p.saveMs, p.openMs, i + 1 < r.points.size() ? "," : "");
  }
  std::fprintf(out, "  ]\n}\n");
}

// Works on one input character at a time, so the ampersands it adds are not escaped again. Quotes
// pass unchanged: the result suits element text, not attribute values.
std::string SvgEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

double CompareResult::BitsPerPixel(const ComparePoint& p) const {
  // For 640 x 480 pixels in 38400 bytes this is 307200 bits over 307200 pixels, or 1 bit per
  // pixel. The picture must not be empty, as its area is the divisor.
  return 8.0 * static_cast<double>(p.bytes) / (static_cast<double>(width) * height);
}

double CompareResult::Ratio(const ComparePoint& p) const {
  // Compares with three bytes per pixel: 921600 bytes stored in 38400 give 24. An empty file gives
  // 0 instead of a division by zero.
  return p.bytes ? 3.0 * width * height / static_cast<double>(p.bytes) : 0;
}

void PrintCompare(std::FILE* out, const CompareResult& result, CompareFormat format) {
  switch (format) {
    case CompareFormat::kTable:
      PrintTable(out, result);
      break;
    case CompareFormat::kCsv:
      PrintCsv(out, result);
      break;
    case CompareFormat::kJson:
      PrintJson(out, result);
      break;
  }
}

bool WriteComparePlot(const std::string& path, const CompareResult& result) {
  const std::vector<ComparePoint>& points = result.points;
  const std::string title = "Rate-distortion: " + FileNameOf(result.image) + " (" + std::to_string(result.width) +
                            " x " + std::to_string(result.height) + ")";
  const double width = 760, height = 500, left = 70, right = 170, top = 40, bottom = 60;
  double maxBpp = 0, minPsnr = 1e9, maxPsnr = 0;
  for (const ComparePoint& p : points) {
    // An infinite PSNR has no place on the axis and would spoil its range.
    if (!std::isfinite(p.psnr)) continue;
    maxBpp = std::max(maxBpp, result.BitsPerPixel(p));
    minPsnr = std::min(minPsnr, p.psnr);
    maxPsnr = std::max(maxPsnr, p.psnr);
  }
  // With no finite point there is nothing to scale by, and the function gives up before it creates
  // the file.
  if (maxBpp <= 0) return false;
  maxBpp = std::ceil(maxBpp);
  // Rounding outwards to multiples of 5 puts grid lines on the frame's edges: points from 31.2 to
  // 43.7 dB give an axis from 30 to 45.
  minPsnr = std::floor(minPsnr / 5) * 5;
  maxPsnr = std::ceil(maxPsnr / 5) * 5;
  // If every point sits at exactly 40 dB, both ends are 40 and y would divide by zero; the axis
  // becomes 40 to 45.
  if (maxPsnr <= minPsnr) maxPsnr = minPsnr + 5;
  const double plotW = width - left - right, plotH = height - top - bottom;
  const auto x = [&](double bpp) { return left + bpp / maxBpp * plotW; };
  // SVG's y grows downwards, so the highest PSNR maps to the top. The plot is 400 high: on an axis
  // from 30 to 45, 45 dB lands at 40, 37.5 at 240 and 30 at 440.
  const auto y = [&](double psnr) { return top + (maxPsnr - psnr) / (maxPsnr - minPsnr) * plotH; };

  std::string svg;
  char line[512];
  std::snprintf(line, sizeof line,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
                "font-family=\"sans-serif\" font-size=\"12\">\n",
                width, height, width, height);
  svg += line;
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  std::snprintf(line, sizeof line, "<text x=\"%.0f\" y=\"24\" font-size=\"15\">%s</text>\n", left,
                SvgEscape(title).c_str());
  svg += line;
  // Grid and axes.
  const double bppStep = maxBpp <= 4 ? 0.5 : 1;
  // maxBpp is a whole number, so the last line falls on the right edge: with 3 the step is 0.5 and
  // seven lines are drawn.
  for (double b = 0; b <= maxBpp + 1e-9; b += bppStep) {
    std::snprintf(line, sizeof line,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                  "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%g</text>\n",
                  x(b), top, x(b), top + plotH, x(b), top + plotH + 16, b);
    svg += line;
  }
  for (double s = minPsnr; s <= maxPsnr + 1e-9; s += 5) {
    std::snprintf(line, sizeof line,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                  "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%g</text>\n",
                  left, y(s), left + plotW, y(s), left - 6, y(s) + 4, s);
    svg += line;
  }
  // Drawn after the grid so that the black frame covers the grey lines at its edges.
  std::snprintf(line, sizeof line,
                "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"black\"/>\n"
                "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">bits per pixel</text>\n"
                "<text transform=\"translate(18 %.1f) rotate(-90)\" text-anchor=\"middle\">%s dB</text>\n",
                left, top, plotW, plotH, left + plotW / 2, height - 18, top + plotH / 2, kPsnrColumn);
  svg += line;
  // One curve per codec, in the order of the table.
  const char* colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e"};
  std::vector<std::string> codecs;
  for (const ComparePoint& p : points) {
    // Keeps the order of first appearance, which fixes each codec's colour and its place in the
    // legend.
    if (std::find(codecs.begin(), codecs.end(), p.codec) == codecs.end()) codecs.push_back(p.codec);
  }
  for (size_t c = 0; c < codecs.size(); ++c) {
    std::vector<const ComparePoint*> curve;
    for (const ComparePoint& p : points) {
      if (p.codec == codecs[c] && std::isfinite(p.psnr)) curve.push_back(&p);
    }
    // The line must run from left to right whichever way the settings were swept. Within one
    // picture, order by bytes is order by bits per pixel.
    std::sort(curve.begin(), curve.end(),
              [&](const ComparePoint* a, const ComparePoint* b) { return a->bytes < b->bytes; });
    // The colours repeat after five: a sixth codec would share the first one's.
    const char* colour = colours[c % 5];
    svg += "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"";
    svg += colour;
    svg += "\" points=\"";
    for (const ComparePoint* p : curve) {
      std::snprintf(line, sizeof line, "%.1f,%.1f ", x(result.BitsPerPixel(*p)), y(p->psnr));
      svg += line;
    }
    svg += "\"/>\n";
    // The markers come after the line so that they lie on top of it. Each carries a title with its
    // exact figures, which browsers show as a tooltip.
    for (const ComparePoint* p : curve) {
      std::snprintf(line, sizeof line,
                    "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"%s\"><title>%s %s: %.3f bpp, %.2f dB</title>"
                    "</circle>\n",
                    x(result.BitsPerPixel(*p)), y(p->psnr), colour, SvgEscape(p->codec).c_str(), p->setting.c_str(),
                    result.BitsPerPixel(*p), p->psnr);
      svg += line;
    }
    // The legend stands in the wide right margin, one entry every 20 units: the first sample line
    // is at y 60, the second at 80. The text's baseline is 4 lower, to centre it roughly on the
    // line.
    std::snprintf(line, sizeof line,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"2\"/>"
                  "<text x=\"%.1f\" y=\"%.1f\">%s</text>\n",
                  left + plotW + 15, top + 20 + 20.0 * c, left + plotW + 40, top + 20 + 20.0 * c, colour,
                  left + plotW + 46, top + 24 + 20.0 * c, SvgEscape(codecs[c]).c_str());
    svg += line;
  }
  svg += "</svg>\n";
  std::ofstream file(path, std::ios::binary);
  file << svg;
  return static_cast<bool>(file);
}
