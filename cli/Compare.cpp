#include "cli/Compare.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cli/Bmp24.h"
#include "codec/JpegDecoder.h"
#include "codec/JpegEncoder.h"
#include "codec/JppDecoder.h"
#include "codec/JppEncoder.h"
#include "image/DibImage.h"
#include "image/DocTemplates.h"
#include "image/Documents.h"
#include "platform/Host.h"
#include "platform/headless/ScriptedHost.h"
#include "velquin/Velquin.h"

// After the standard headers: jpeglib.h needs size_t and FILE declared.
#include <jpeglib.h>

namespace {

// 24-bit bottom-up rows: blue, green, red; rows padded to four bytes.
struct Rows {
  int width = 0;
  int height = 0;
  size_t stride = 0;
  std::vector<uint8_t> bytes;
  void Resize(int w, int h) {
    width = w;
    height = h;
    stride = static_cast<size_t>((3 * w + 3) / 4 * 4);
    bytes.assign(stride * static_cast<size_t>(h), 0);
  }
};

struct Point {
  std::string codec;
  std::string setting;  // "q75" or "r50"
  size_t bytes = 0;
  double psnr = 0;
  double encodeMs = 0;
  double decodeMs = 0;
};

using Clock = std::chrono::steady_clock;
double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Psnr(const Rows& a, const Rows& b) {
  if (a.width != b.width || a.height != b.height) return 0;
  double squared = 0;
  for (int y = 0; y < a.height; ++y) {
    const uint8_t* p = a.bytes.data() + static_cast<size_t>(y) * a.stride;
    const uint8_t* q = b.bytes.data() + static_cast<size_t>(y) * b.stride;
    for (int i = 0; i < 3 * a.width; ++i) {
      const double d = static_cast<double>(p[i]) - q[i];
      squared += d * d;
    }
  }
  const double mse = squared / (3.0 * a.width * a.height);
  return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

// --- The four codecs ------------------------------------------------------------------------

// Our JPEG or JPP codec as the save and load paths run it: a new encoder, Encode; a new
// decoder, ReadHeader, Decode into bottom-up rows.
template <class Encoder, class Decoder>
bool OwnCodec(const Rows& source, int quality, size_t maxStreamSize, Point& point) {
  std::vector<uint8_t> stream(maxStreamSize);
  int length = 0;
  auto start = Clock::now();
  Encoder encoder(static_cast<uint16_t>(quality));
  if (!encoder.Encode(source.bytes.data(), stream.data(), source.width, source.height, &length, stream.size())) {
    return false;
  }
  point.encodeMs = MillisecondsSince(start);
  point.bytes = static_cast<size_t>(length);
  Rows decoded;
  decoded.Resize(source.width, source.height);
  start = Clock::now();
  Decoder decoder;
  int w = 0, h = 0, headerLength = 0;
  if (!decoder.ReadHeader(stream.data(), length, &w, &h, &headerLength) || w != source.width || h != source.height ||
      !decoder.Decode(stream.data() + headerLength, decoded.bytes.data())) {
    return false;
  }
  point.decodeMs = MillisecondsSince(start);
  point.psnr = Psnr(source, decoded);
  return true;
}

bool OwnJpeg(const Rows& source, int quality, Point& point) {
  return OwnCodec<CJpegEncoder, CJpegDecoder>(source, quality, MaxJpegStreamSize(source.width, source.height), point);
}

bool OwnJpp(const Rows& source, int quality, Point& point) {
  return OwnCodec<CJppEncoder, CJppDecoder>(source, quality, MaxJppStreamSize(source.width, source.height), point);
}

// The IJG library with the settings of the IJG JPG path: defaults (4:2:0, islow), the quality
// with baseline tables.
bool IjgJpeg(const Rows& source, int quality, Point& point) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  auto start = Clock::now();
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(source.width);
  cinfo.image_height = static_cast<JDIMENSION>(source.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(source.bytes.data() +
                                        static_cast<size_t>(source.height - 1 - static_cast<int>(cinfo.next_scanline)) *
                                            source.stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  point.encodeMs = MillisecondsSince(start);
  point.bytes = size;

  Rows decoded;
  decoded.Resize(source.width, source.height);
  jpeg_decompress_struct dinfo;
  dinfo.err = jpeg_std_error(&errors);
  start = Clock::now();
  jpeg_create_decompress(&dinfo);
  jpeg_mem_src(&dinfo, buffer, size);
  jpeg_read_header(&dinfo, TRUE);
  dinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&dinfo);
  while (dinfo.output_scanline < dinfo.output_height) {
    JSAMPROW row = decoded.bytes.data() +
                   static_cast<size_t>(source.height - 1 - static_cast<int>(dinfo.output_scanline)) * decoded.stride;
    jpeg_read_scanlines(&dinfo, &row, 1);
  }
  jpeg_finish_decompress(&dinfo);
  jpeg_destroy_decompress(&dinfo);
  point.decodeMs = MillisecondsSince(start);
  std::free(buffer);
  point.psnr = Psnr(source, decoded);
  return true;
}

// A 24-bit BMP as the transcoder writes it (40-byte header, rows bottom-up or top-down).
bool ReadBmp24(const std::string& path, Rows& rows) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') return false;
  const auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) |
                                 (static_cast<uint32_t>(data[at + 3]) << 24));
  };
  const uint32_t offset = le32(10);
  const int32_t width = static_cast<int32_t>(le32(18));
  const int32_t height = static_cast<int32_t>(le32(22));
  if ((data[28] | (data[29] << 8)) != 24 || width <= 0 || height == 0) return false;
  const int h = height < 0 ? -height : height;
  rows.Resize(width, h);
  if (offset > data.size() || data.size() - offset < rows.bytes.size()) return false;
  for (int y = 0; y < h; ++y) {
    const int from = height < 0 ? h - 1 - y : y;
    std::memcpy(rows.bytes.data() + static_cast<size_t>(y) * rows.stride,
                data.data() + offset + static_cast<size_t>(from) * rows.stride, rows.stride);
  }
  return true;
}

// JPEG 2000 through the transcoder: the BMP of the picture to a code stream and back.
bool Jpeg2000(const Rows& source, const std::string& folder, int ratio, Point& point) {
  const std::string bmp = folder + "/source.bmp";
  const std::string jpc = folder + "/picture.jpc";
  const std::string back = folder + "/decoded.bmp";
  struct stat info;
  if (stat(bmp.c_str(), &info) != 0 && !WriteBmp24(bmp, source.width, source.height, source.bytes)) return false;
  auto start = Clock::now();
  if (ImageTranscode(bmp.c_str(), jpc.c_str(), ratio) != 1) return false;
  point.encodeMs = MillisecondsSince(start);
  if (stat(jpc.c_str(), &info) != 0) return false;
  point.bytes = static_cast<size_t>(info.st_size);
  Rows decoded;
  start = Clock::now();
  if (ImageTranscode(jpc.c_str(), back.c_str(), 0) != 1 || !ReadBmp24(back, decoded)) return false;
  point.decodeMs = MillisecondsSince(start);
  point.psnr = Psnr(source, decoded);
  std::remove(jpc.c_str());
  std::remove(back.c_str());
  return true;
}

// --- Input and output -----------------------------------------------------------------------

// Opens the picture as the viewer's Open would: the template its extension picks (letter case
// ignored, JPG when none matches) and that document's reader.
bool LoadPicture(const std::string& path, Rows& rows) {
  const std::unique_ptr<CDocument> doc = OpenDocumentFile(path.c_str());
  const CDibImage* found = doc ? GetDocumentImage(doc.get()) : nullptr;
  if (!found) return false;
  const CDibImage& image = *found;
  if (!image.HasImage() || image.m_nWidth <= 0 || image.m_nHeight <= 0) return false;
  std::unique_ptr<BYTE[]> scratch;
  const BYTE* bits = image.Rows24(scratch);
  if (bits == nullptr) return false;
  rows.Resize(image.m_nWidth, image.m_nHeight);
  std::memcpy(rows.bytes.data(), bits, rows.bytes.size());
  return true;
}

double BitsPerPixel(const Point& p, const Rows& source) {
  return 8.0 * static_cast<double>(p.bytes) / (static_cast<double>(source.width) * source.height);
}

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

bool WritePlot(const std::string& path, const std::vector<Point>& points, const Rows& source,
               const std::string& title) {
  const double width = 760, height = 500, left = 70, right = 170, top = 40, bottom = 60;
  double maxBpp = 0, minPsnr = 1e9, maxPsnr = 0;
  for (const Point& p : points) {
    if (!std::isfinite(p.psnr)) continue;
    maxBpp = std::max(maxBpp, BitsPerPixel(p, source));
    minPsnr = std::min(minPsnr, p.psnr);
    maxPsnr = std::max(maxPsnr, p.psnr);
  }
  if (maxBpp <= 0) return false;
  maxBpp = std::ceil(maxBpp);
  minPsnr = std::floor(minPsnr / 5) * 5;
  maxPsnr = std::ceil(maxPsnr / 5) * 5;
  if (maxPsnr <= minPsnr) maxPsnr = minPsnr + 5;
  const double plotW = width - left - right, plotH = height - top - bottom;
  const auto x = [&](double bpp) { return left + bpp / maxBpp * plotW; };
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
  std::snprintf(line, sizeof line,
                "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"black\"/>\n"
                "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">bits per pixel</text>\n"
                "<text transform=\"translate(18 %.1f) rotate(-90)\" text-anchor=\"middle\">PSNR (dB)</text>\n",
                left, top, plotW, plotH, left + plotW / 2, height - 18, top + plotH / 2);
  svg += line;
  // One curve per codec, in the order of the table.
  const char* colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e"};
  std::vector<std::string> codecs;
  for (const Point& p : points) {
    if (std::find(codecs.begin(), codecs.end(), p.codec) == codecs.end()) codecs.push_back(p.codec);
  }
  for (size_t c = 0; c < codecs.size(); ++c) {
    std::vector<const Point*> curve;
    for (const Point& p : points) {
      if (p.codec == codecs[c] && std::isfinite(p.psnr)) curve.push_back(&p);
    }
    std::sort(curve.begin(), curve.end(), [&](const Point* a, const Point* b) { return a->bytes < b->bytes; });
    const char* colour = colours[c % 5];
    svg += "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"";
    svg += colour;
    svg += "\" points=\"";
    for (const Point* p : curve) {
      std::snprintf(line, sizeof line, "%.1f,%.1f ", x(BitsPerPixel(*p, source)), y(p->psnr));
      svg += line;
    }
    svg += "\"/>\n";
    for (const Point* p : curve) {
      std::snprintf(line, sizeof line,
                    "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"%s\"><title>%s %s: %.3f bpp, %.2f dB</title>"
                    "</circle>\n",
                    x(BitsPerPixel(*p, source)), y(p->psnr), colour, SvgEscape(p->codec).c_str(), p->setting.c_str(),
                    BitsPerPixel(*p, source), p->psnr);
      svg += line;
    }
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

}  // namespace

int RunCompare(int argc, char** argv, int first) {
  std::string input, plot;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--plot" && i + 1 < argc) {
      plot = argv[++i];
    } else if (arg == "--help") {
      std::printf("usage: lumatra-cli compare IMAGE [--plot FILE.svg]\n");
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "lumatra-cli compare: unknown option %s\n", arg.c_str());
      return 2;
    } else if (input.empty()) {
      input = arg;
    } else {
      std::fprintf(stderr, "lumatra-cli compare: one image only\n");
      return 2;
    }
  }
  if (input.empty()) {
    std::fprintf(stderr, "usage: lumatra-cli compare IMAGE [--plot FILE.svg]\n");
    return 2;
  }

  // The readers' and codecs' message boxes (load times, warnings) would fill the table.
  CScriptedHost quiet;
  ScopedHost scopedHost(quiet);

  Rows source;
  if (!LoadPicture(input, source)) {
    std::fprintf(stderr, "lumatra-cli compare: cannot read %s as a picture\n", input.c_str());
    return 1;
  }
  std::string folder;
  {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumatra-compare-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
      std::fprintf(stderr, "lumatra-cli compare: no temporary folder\n");
      return 1;
    }
    folder = buffer.data();
  }

  const int qualities[] = {10, 20, 30, 40, 50, 60, 70, 75, 80, 85, 90, 95, 100};
  const int ratios[] = {300, 200, 150, 100, 75, 50, 30, 20, 10, 5};
  std::vector<Point> points;
  const auto run = [&](const char* codec, const std::string& setting, auto&& work) {
    Point p;
    p.codec = codec;
    p.setting = setting;
    if (work(p)) {
      points.push_back(p);
    } else {
      std::fprintf(stderr, "lumatra-cli compare: %s at %s failed\n", codec, setting.c_str());
    }
  };
  // One untimed run of each codec first, so that the first row does not carry the cost of
  // first-touched memory and lazily built tables.
  {
    Point warm;
    OwnJpeg(source, 75, warm);
    IjgJpeg(source, 75, warm);
    OwnJpp(source, 75, warm);
    Jpeg2000(source, folder, 50, warm);
  }
  for (int q : qualities) {
    run("OrvoJpegLib JPEG", "q" + std::to_string(q), [&](Point& p) { return OwnJpeg(source, q, p); });
  }
  for (int q : qualities) {
    run("IJG JPEG", "q" + std::to_string(q), [&](Point& p) { return IjgJpeg(source, q, p); });
  }
  for (int q : qualities) {
    run("JPP", "q" + std::to_string(q), [&](Point& p) { return OwnJpp(source, q, p); });
  }
  for (int r : ratios) {
    run("JPEG 2000", "r" + std::to_string(r), [&](Point& p) { return Jpeg2000(source, folder, r, p); });
  }
  std::remove((folder + "/source.bmp").c_str());
  rmdir(folder.c_str());

  const double rawBytes = 3.0 * source.width * source.height;
  std::printf("%s: %d x %d, %.0f bytes of 24-bit pixels\n\n", input.c_str(), source.width, source.height, rawBytes);
  std::printf("%-17s %-7s %10s %8s %9s %9s %10s %10s\n", "codec", "setting", "bytes", "bpp", "ratio", "PSNR dB",
              "encode ms", "decode ms");
  std::string previous;
  for (const Point& p : points) {
    if (!previous.empty() && p.codec != previous) std::printf("\n");
    previous = p.codec;
    char psnr[32];
    if (std::isfinite(p.psnr)) {
      std::snprintf(psnr, sizeof psnr, "%.2f", p.psnr);
    } else {
      std::snprintf(psnr, sizeof psnr, "inf");
    }
    std::printf("%-17s %-7s %10zu %8.3f %9.2f %9s %10.2f %10.2f\n", p.codec.c_str(), p.setting.c_str(), p.bytes,
                BitsPerPixel(p, source), rawBytes / static_cast<double>(p.bytes), psnr, p.encodeMs, p.decodeMs);
  }
  if (!plot.empty()) {
    const size_t slash = input.find_last_of('/');
    const std::string title = "Rate-distortion: " + input.substr(slash == std::string::npos ? 0 : slash + 1) + " (" +
                              std::to_string(source.width) + " x " + std::to_string(source.height) + ")";
    if (!WritePlot(plot, points, source, title)) {
      std::fprintf(stderr, "lumatra-cli compare: cannot write %s\n", plot.c_str());
      return 1;
    }
    std::printf("\nrate-distortion chart: %s\n", plot.c_str());
  }
  return points.empty() ? 1 : 0;
}
