// lumatra-bench: OrvoJpegLib against libjpeg-turbo (its libjpeg interface and TurboJPEG, SIMD on)
// on the same pictures in the same process, and the JPEG 2000 path of the image layer (Save As
// and open of JPC and JP2 files, through the temporary BMP and the transcoder) against
// OpenJPEG's own tools run as child processes on the same BMP and ratio.
//
//   lumatra-bench [--runs N] [--j2k-runs N] [--quality Q]... [--path reference|sse2|avx2|fast]
//                 [--corpus DIR] [--no-j2k] [--json] [IMAGE.bmp ...]
//
// Without images: one Kodak photograph and a 12- and a 24-megapixel picture tiled from the
// corpus photographs. For each picture and quality (50 and 75 unless given), every path runs in
// a child process of its own, once to warm up and then N times (more for small pictures, so that
// the runs take a quarter of a second); the figure is the median. The
// peak memory of a path is the highest resident set of its child above what the child started
// with (the picture and the streams it shares with the parent).
//
// Our encoders take the bottom-up BGR rows as the save path does, a new encoder per image; our
// decoders decode our streams as the load path does. libjpeg-turbo encodes the same rows as BGR
// (4:2:0, Huffman tables not optimised) and decodes our JPEG stream, so both sides read the
// same bytes. Ratios are speed ratios, own / libjpeg-turbo: above 1 means ours is faster.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchImages.h"
#include "BenchTiming.h"
#include "cli/Bmp24.h"
#include "codec/CodecPath.h"
#include "codec/JpegDecoder.h"
#include "codec/JpegEncoder.h"
#include "codec/JppDecoder.h"
#include "codec/JppEncoder.h"
#include "image/DibImage.h"
#include "platform/Host.h"
#include "platform/headless/ScriptedHost.h"
#include "velquin/Velquin.h"

// After the standard headers: jpeglib.h needs size_t and FILE declared.
#include <jpeglib.h>
#include <turbojpeg.h>

namespace {

// ---------------------------------------------------------------------------------------------
// Figures: name: value lines, or one JSON object.

struct Figure {
  std::string name;
  std::string text;  // the value as printed
  bool isNumber;
};

class CFigures {
 public:
  explicit CFigures(bool json) : json_(json) {}
  void Number(const std::string& name, double value, int decimals = 2) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    Add({name, text, true});
  }
  void Text(const std::string& name, const std::string& value) { Add({name, value, false}); }
  void Finish() {
    if (!json_) return;
    std::printf("{\n");
    for (size_t i = 0; i < figures_.size(); ++i) {
      const Figure& f = figures_[i];
      std::printf("  \"%s\": %s%s%s%s\n", f.name.c_str(), f.isNumber ? "" : "\"", Escaped(f.text).c_str(),
                  f.isNumber ? "" : "\"", i + 1 < figures_.size() ? "," : "");
    }
    std::printf("}\n");
  }

 private:
  void Add(Figure figure) {
    if (!json_) {
      std::printf("%s: %s\n", figure.name.c_str(), figure.text.c_str());
      std::fflush(stdout);
    }
    figures_.push_back(std::move(figure));
  }
  static std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out;
  }
  bool json_;
  std::vector<Figure> figures_;
};

// ---------------------------------------------------------------------------------------------
// One path in a child process.

struct Measurement {
  bool ok = false;
  double medianSeconds = 0;
  double bestSeconds = 0;
  long peakKiB = 0;
  long long bytes = 0;  // what the work reported (stream length), 0 when nothing
};

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length + 1);
  }
  return 0;
}

// Runs prepare() once, then work() warmup + runs times in a child; work returns a byte count, or
// a negative value on failure.
Measurement MeasureInChild(int runs, const std::function<void()>& prepare, const std::function<long long()>& work) {
  int fds[2];
  Measurement result;
  if (pipe(fds) != 0) return result;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (child == 0) {
    close(fds[0]);
    Measurement m;
    {
      std::ofstream clear("/proc/self/clear_refs");  // resets the peak resident set to the current
      clear << "5";
    }
    const long startKiB = StatusKiB("VmRSS:");
    prepare();
    const auto warmStart = std::chrono::steady_clock::now();
    long long bytes = work();
    const double warmSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - warmStart).count();
    m.ok = bytes >= 0;
    // Small pictures take a millisecond or so: more runs, at least a quarter of a second in all,
    // keep their median steady.
    if (warmSeconds > 0 && warmSeconds * runs < 0.25) runs = std::min(1000, static_cast<int>(0.25 / warmSeconds) + 1);
    std::vector<double> seconds;
    for (int i = 0; i < runs && m.ok; ++i) {
      const auto start = std::chrono::steady_clock::now();
      bytes = work();
      const auto stop = std::chrono::steady_clock::now();
      m.ok = bytes >= 0;
      seconds.push_back(std::chrono::duration<double>(stop - start).count());
    }
    if (m.ok && !seconds.empty()) {
      std::sort(seconds.begin(), seconds.end());
      m.medianSeconds = seconds[seconds.size() / 2];
      m.bestSeconds = seconds.front();
      m.bytes = bytes;
    }
    m.peakKiB = std::max(0L, StatusKiB("VmHWM:") - startKiB);
    const ssize_t written = write(fds[1], &m, sizeof m);
    close(fds[1]);
    _exit(written == static_cast<ssize_t>(sizeof m) ? 0 : 1);
  }
  close(fds[1]);
  Measurement m;
  ssize_t got = 0;
  while (got < static_cast<ssize_t>(sizeof m)) {
    const ssize_t n = read(fds[0], reinterpret_cast<char*>(&m) + got, sizeof m - got);
    if (n <= 0) break;
    got += n;
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got == static_cast<ssize_t>(sizeof m) && WIFEXITED(status) && WEXITSTATUS(status) == 0) result = m;
  return result;
}

// Wall time of an outside program, median of runs after one warm-up; negative when it fails.
double TimeProgram(const std::vector<std::string>& arguments, int runs) {
  std::vector<double> seconds;
  for (int i = 0; i <= runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
      std::vector<char*> argv;
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
      if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const auto stop = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    if (i > 0) seconds.push_back(std::chrono::duration<double>(stop - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

// ---------------------------------------------------------------------------------------------
// The codecs' work, each as the application would run it.

// An output area that is not cleared, so that only the pages a path writes count as its memory.
class CBuffer {
 public:
  void Allocate(size_t size) {
    data_.reset(new uint8_t[size]);
    size_ = size;
  }
  uint8_t* data() { return data_.get(); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

template <typename Out>
long long OwnJpegEncode(const bench::Picture& p, int quality, Out& out) {
  CJpegEncoder encoder(static_cast<uint16_t>(quality));
  int length = 0;
  if (!encoder.Encode(p.rows.data(), out.data(), p.width, p.height, &length, out.size())) return -1;
  return length;
}

template <typename Out>
long long OwnJppEncode(const bench::Picture& p, int quality, Out& out) {
  CJppEncoder encoder(static_cast<uint16_t>(quality));
  int length = 0;
  if (!encoder.Encode(p.rows.data(), out.data(), p.width, p.height, &length, out.size())) return -1;
  return length;
}

template <typename Decoder, typename Out>
long long OwnDecode(const std::vector<uint8_t>& file, Out& rows) {
  Decoder decoder;
  int width = 0, height = 0, headerLength = 0;
  if (!decoder.ReadHeader(file.data(), static_cast<int32_t>(file.size()), &width, &height, &headerLength)) return -1;
  const size_t size = static_cast<size_t>((3 * width + 3) / 4 * 4) * static_cast<size_t>(height);
  if (rows.size() < size) return -1;
  if (!decoder.Decode(file.data() + headerLength, rows.data())) return -1;
  return static_cast<long long>(size);
}

template <typename Out>
long long LibjpegEncode(const bench::Picture& p, int quality, J_DCT_METHOD method, Out& out,
                        const std::vector<JSAMPROW>& rows) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = out.data();
  unsigned long size = out.size();
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(p.width);
  cinfo.image_height = static_cast<JDIMENSION>(p.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);  // 4:2:0, standard Huffman tables
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.dct_method = method;
  cinfo.optimize_coding = FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    jpeg_write_scanlines(&cinfo, const_cast<JSAMPARRAY>(rows.data()) + cinfo.next_scanline,
                         cinfo.image_height - cinfo.next_scanline);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  if (buffer != out.data()) std::free(buffer);
  return static_cast<long long>(size);
}

template <typename Out>
long long LibjpegDecode(const std::vector<uint8_t>& file, bool fast, Out& out, int stride) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGR;
  cinfo.dct_method = fast ? JDCT_IFAST : JDCT_ISLOW;
  cinfo.do_fancy_upsampling = fast ? FALSE : TRUE;
  jpeg_start_decompress(&cinfo);
  const int height = static_cast<int>(cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Bottom-up, as our decoders write.
    JSAMPROW row = out.data() + static_cast<size_t>(height - 1 - static_cast<int>(cinfo.output_scanline)) * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return static_cast<long long>(out.size());
}

template <typename Out>
long long TurboEncode(tjhandle handle, const bench::Picture& p, int quality, bool fast, Out& out) {
  unsigned char* buffer = out.data();
  unsigned long size = out.size();
  const int flags = TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC | (fast ? TJFLAG_FASTDCT : TJFLAG_ACCURATEDCT);
  if (tjCompress2(handle, p.rows.data(), p.width, p.stride, p.height, TJPF_BGR, &buffer, &size, TJSAMP_420, quality,
                  flags) != 0) {
    return -1;
  }
  return static_cast<long long>(size);
}

template <typename Out>
long long TurboDecode(tjhandle handle, const std::vector<uint8_t>& file, const bench::Picture& p, bool fast, Out& out) {
  const int flags = TJFLAG_BOTTOMUP | (fast ? TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE : TJFLAG_ACCURATEDCT);
  if (tjDecompress2(handle, file.data(), static_cast<unsigned long>(file.size()), out.data(), p.width, p.stride,
                    p.height, TJPF_BGR, flags) != 0) {
    return -1;
  }
  return static_cast<long long>(out.size());
}

std::string MachineName() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(colon + 2);
    }
  }
  return "unknown";
}

struct NamedPicture {
  std::string name;
  bench::Picture picture;
};

struct Options {
  int runs = 7;
  int j2kRuns = 3;
  std::vector<int> qualities;
  bool j2k = true;
  bool json = false;
  std::string corpus = std::string(LUMATRA_SHARED_DIR) + "/corpus/photo-bmp";
  std::vector<std::string> images;
};

void BenchJpeg(CFigures& figures, const NamedPicture& named, int quality, const Options& options) {
  const bench::Picture& p = named.picture;
  const double megapixels = static_cast<double>(p.width) * p.height / 1e6;
  const std::string prefix = named.name + ".q" + std::to_string(quality) + ".";

  // The streams every decoder reads, made once in the parent.
  std::vector<uint8_t> jpeg(MaxJpegStreamSize(p.width, p.height));
  std::vector<uint8_t> jpp(MaxJppStreamSize(p.width, p.height));
  const long long jpegLength = OwnJpegEncode(p, quality, jpeg);
  const long long jppLength = OwnJppEncode(p, quality, jpp);
  if (jpegLength < 0 || jppLength < 0) {
    figures.Text(prefix + "error", "own encoders failed");
    return;
  }
  jpeg.resize(static_cast<size_t>(jpegLength));
  jpp.resize(static_cast<size_t>(jppLength));
  std::vector<JSAMPROW> rows(static_cast<size_t>(p.height));
  for (int y = 0; y < p.height; ++y) {
    rows[y] = const_cast<JSAMPROW>(p.rows.data() + static_cast<size_t>(p.height - 1 - y) * p.stride);
  }

  CBuffer out;
  const auto encodeBuffer = [&] { out.Allocate(MaxJpegStreamSize(p.width, p.height)); };
  const auto pixelBuffer = [&] { out.Allocate(p.rows.size()); };
  tjhandle compressor = nullptr, decompressor = nullptr;

  struct Path {
    std::string stage, codec;
    std::function<void()> prepare;
    std::function<long long()> work;
  };
  const std::vector<Path> paths = {
      {"encode", "own_jpeg", encodeBuffer, [&] { return OwnJpegEncode(p, quality, out); }},
      {"encode", "own_jpp", encodeBuffer, [&] { return OwnJppEncode(p, quality, out); }},
      {"encode", "libjpeg_islow", encodeBuffer, [&] { return LibjpegEncode(p, quality, JDCT_ISLOW, out, rows); }},
      {"encode", "libjpeg_ifast", encodeBuffer, [&] { return LibjpegEncode(p, quality, JDCT_IFAST, out, rows); }},
      {"encode", "turbojpeg_islow",
       [&] {
         encodeBuffer();
         compressor = tjInitCompress();
       },
       [&] { return TurboEncode(compressor, p, quality, false, out); }},
      {"encode", "turbojpeg_fast",
       [&] {
         encodeBuffer();
         compressor = tjInitCompress();
       },
       [&] { return TurboEncode(compressor, p, quality, true, out); }},
      {"decode", "own_jpeg", pixelBuffer, [&] { return OwnDecode<CJpegDecoder>(jpeg, out); }},
      {"decode", "own_jpp", pixelBuffer, [&] { return OwnDecode<CJppDecoder>(jpp, out); }},
      {"decode", "libjpeg_islow", pixelBuffer, [&] { return LibjpegDecode(jpeg, false, out, p.stride); }},
      {"decode", "libjpeg_ifast", pixelBuffer, [&] { return LibjpegDecode(jpeg, true, out, p.stride); }},
      {"decode", "turbojpeg_islow",
       [&] {
         pixelBuffer();
         decompressor = tjInitDecompress();
       },
       [&] { return TurboDecode(decompressor, jpeg, p, false, out); }},
      {"decode", "turbojpeg_fast",
       [&] {
         pixelBuffer();
         decompressor = tjInitDecompress();
       },
       [&] { return TurboDecode(decompressor, jpeg, p, true, out); }},
  };
  std::vector<std::pair<std::string, double>> speeds;  // stage.codec -> MP/s
  for (const Path& path : paths) {
    const Measurement m = MeasureInChild(options.runs, path.prepare, path.work);
    const std::string name = prefix + path.stage + "." + path.codec;
    if (!m.ok) {
      figures.Text(name + ".error", "failed");
      continue;
    }
    const double mpps = megapixels / m.medianSeconds;
    figures.Number(name + ".mpps", mpps);
    figures.Number(name + ".median_ms", m.medianSeconds * 1e3);
    figures.Number(name + ".peak_kib", static_cast<double>(m.peakKiB), 0);
    if (path.stage == "encode") figures.Number(name + ".bytes", static_cast<double>(m.bytes), 0);
    speeds.emplace_back(path.stage + "." + path.codec, mpps);
  }
  const auto speedOf = [&](const std::string& key) {
    for (const auto& s : speeds) {
      if (s.first == key) return s.second;
    }
    return 0.0;
  };
  for (const char* stage : {"encode", "decode"}) {
    for (const char* own : {"own_jpeg", "own_jpp"}) {
      for (const char* other : {"libjpeg_islow", "libjpeg_ifast", "turbojpeg_islow", "turbojpeg_fast"}) {
        const double a = speedOf(std::string(stage) + "." + own);
        const double b = speedOf(std::string(stage) + "." + other);
        if (a > 0 && b > 0) figures.Number(prefix + stage + ".ratio." + own + "_vs_" + other, a / b, 3);
      }
    }
  }
}

void BenchJpeg2000(CFigures& figures, const NamedPicture& named, int ratio, const Options& options) {
  const bench::Picture& p = named.picture;
  char folderTemplate[] = "/tmp/lumatra-bench-XXXXXX";
  if (mkdtemp(folderTemplate) == nullptr) return;
  const std::string folder = folderTemplate;
  const std::string bmp = folder + "/in.bmp";
  const std::string prefix = named.name + ".j2k.r" + std::to_string(ratio) + ".";
  if (!WriteBmp24(bmp, p.width, p.height, p.rows)) {
    figures.Text(prefix + "error", "cannot write " + bmp);
    return;
  }
  CDibImage image;
  if (!image.LoadBmp(bmp.c_str())) {
    figures.Text(prefix + "error", "LoadBmp failed");
    return;
  }
  for (const char* form : {"jpc", "jp2"}) {
    const std::string own = folder + "/own." + form;
    const std::string tool = folder + "/tool." + form;
    const std::string key = prefix + form + ".";
    // Save As through the image layer: temporary BMP, transcoder, file.
    const Measurement save = MeasureInChild(
        options.j2kRuns, [] {}, [&]() -> long long { return image.SaveJpeg2000(own.c_str(), ratio) ? 1 : -1; });
    // Open through the image layer: transcoder, temporary BMP, LoadBmp.
    image.SaveJpeg2000(own.c_str(), ratio);
    const Measurement open = MeasureInChild(
        options.j2kRuns, [] {},
        [&]() -> long long {
          CDibImage loaded;
          return loaded.LoadJpeg2000(own.c_str()) ? 1 : -1;
        });
    // The transcoder alone, file to file, without the image layer's temporary BMP: the
    // difference to the figures above is that round trip.
    const std::string direct = folder + "/direct." + form;
    const Measurement transcodeSave = MeasureInChild(
        options.j2kRuns, [] {},
        [&]() -> long long { return ImageTranscode(bmp.c_str(), direct.c_str(), ratio) == 1 ? 1 : -1; });
    const std::string directBmp = folder + "/direct.bmp";
    const Measurement transcodeOpen = MeasureInChild(
        options.j2kRuns, [] {},
        [&]() -> long long { return ImageTranscode(own.c_str(), directBmp.c_str(), 0) == 1 ? 1 : -1; });
    std::remove(direct.c_str());
    std::remove(directBmp.c_str());
    // The transcoder lets OpenJPEG use every core; the tools are timed the same way, and once
    // on one thread.
    const double compress = TimeProgram(
        {"opj_compress", "-i", bmp, "-o", tool, "-r", std::to_string(ratio), "-threads", "ALL_CPUS"}, options.j2kRuns);
    const double decompress = TimeProgram(
        {"opj_decompress", "-i", tool, "-o", folder + "/tool-out.bmp", "-threads", "ALL_CPUS"}, options.j2kRuns);
    const double compressOne =
        TimeProgram({"opj_compress", "-i", bmp, "-o", tool, "-r", std::to_string(ratio)}, options.j2kRuns);
    const double decompressOne =
        TimeProgram({"opj_decompress", "-i", tool, "-o", folder + "/tool-out.bmp"}, options.j2kRuns);
    if (save.ok) figures.Number(key + "save.own_ms", save.medianSeconds * 1e3, 1);
    if (transcodeSave.ok) figures.Number(key + "save.transcoder_only_ms", transcodeSave.medianSeconds * 1e3, 1);
    if (compress > 0) figures.Number(key + "save.opj_compress_ms", compress * 1e3, 1);
    if (compressOne > 0) figures.Number(key + "save.opj_compress_1thread_ms", compressOne * 1e3, 1);
    if (save.ok && compress > 0) figures.Number(key + "save.ratio.own_vs_opj", compress / save.medianSeconds, 3);
    if (open.ok) figures.Number(key + "open.own_ms", open.medianSeconds * 1e3, 1);
    if (transcodeOpen.ok) figures.Number(key + "open.transcoder_only_ms", transcodeOpen.medianSeconds * 1e3, 1);
    if (decompress > 0) figures.Number(key + "open.opj_decompress_ms", decompress * 1e3, 1);
    if (decompressOne > 0) figures.Number(key + "open.opj_decompress_1thread_ms", decompressOne * 1e3, 1);
    if (open.ok && decompress > 0) figures.Number(key + "open.ratio.own_vs_opj", decompress / open.medianSeconds, 3);
    if (save.ok) figures.Number(key + "save.own_peak_kib", static_cast<double>(save.peakKiB), 0);
    if (open.ok) figures.Number(key + "open.own_peak_kib", static_cast<double>(open.peakKiB), 0);
    if (!save.ok || !open.ok) figures.Text(key + "error", "the image layer failed");
    std::remove(own.c_str());
    std::remove(tool.c_str());
  }
  std::remove((folder + "/tool-out.bmp").c_str());
  std::remove(bmp.c_str());
  rmdir(folder.c_str());
}

int Usage() {
  std::fprintf(stderr,
               "usage: lumatra-bench [--runs N] [--j2k-runs N] [--quality Q]... [--path reference|sse2|avx2|fast]\n"
               "                     [--corpus DIR] [--no-j2k] [--json] [IMAGE.bmp ...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CodecPath path = DefaultCodecPath();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--runs" && hasValue) {
      options.runs = std::atoi(argv[++i]);
    } else if (arg == "--j2k-runs" && hasValue) {
      options.j2kRuns = std::atoi(argv[++i]);
    } else if (arg == "--quality" && hasValue) {
      options.qualities.push_back(std::atoi(argv[++i]));
    } else if (arg == "--corpus" && hasValue) {
      options.corpus = argv[++i];
    } else if (arg == "--path" && hasValue) {
      if (!ParseCodecPath(argv[++i], path) || !SetDefaultCodecPath(path)) {
        std::fprintf(stderr, "codec path %s is unknown or not supported here\n", argv[i]);
        return 2;
      }
    } else if (arg == "--no-j2k") {
      options.j2k = false;
    } else if (arg == "--json") {
      options.json = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      options.images.push_back(arg);
    }
  }
  if (options.runs < 1 || options.j2kRuns < 1) return Usage();
  if (options.qualities.empty()) options.qualities = {50, 75};

  CScriptedHost quiet;  // no message box of the image layer reaches the terminal
  ScopedHost scopedHost(quiet);

  std::vector<NamedPicture> pictures;
  if (options.images.empty()) {
    const std::vector<bench::Picture> tiles = bench::LoadBmpFolder(options.corpus);
    if (tiles.empty()) {
      std::fprintf(stderr, "no 24-bit BMP photographs in %s\n", options.corpus.c_str());
      return 1;
    }
    pictures.push_back({"kodak", tiles.front()});
    pictures.push_back({"12mp", bench::Tile(tiles, 4240, 2832)});
    pictures.push_back({"24mp", bench::Tile(tiles, 6000, 4000)});
  } else {
    for (const std::string& image : options.images) {
      NamedPicture named;
      if (!bench::LoadBmp24(image, named.picture)) {
        std::fprintf(stderr, "%s: not an uncompressed 24-bit BMP\n", image.c_str());
        return 1;
      }
      const size_t slash = image.find_last_of('/');
      named.name = image.substr(slash == std::string::npos ? 0 : slash + 1);
      pictures.push_back(std::move(named));
    }
  }

  CFigures figures(options.json);
  figures.Text("machine", MachineName());
  figures.Text("codec_path", CodecPathName(DefaultCodecPath()));
  figures.Number("runs", options.runs, 0);
  for (const NamedPicture& named : pictures) {
    const std::string size = std::to_string(named.picture.width) + " x " + std::to_string(named.picture.height);
    figures.Text(named.name + ".size", size);
    figures.Number(named.name + ".megapixels", static_cast<double>(named.picture.width) * named.picture.height / 1e6,
                   2);
    for (int quality : options.qualities) BenchJpeg(figures, named, quality, options);
  }
  // The JPEG 2000 path is slow: the first picture and the 12-megapixel one (or every picture given).
  if (options.j2k) {
    for (size_t i = 0; i < pictures.size(); ++i) {
      if (options.images.empty() && i == 2) continue;
      BenchJpeg2000(figures, pictures[i], 50, options);
    }
  }
  figures.Finish();
  return 0;
}
