// lumatra-bench: OrvoJpegLib against libjpeg-turbo (its libjpeg interface and TurboJPEG, SIMD on)
// on the same pictures in the same process; our codecs on every thread count; lumatra-cli against
// cjpeg and djpeg end to end; and the JPEG 2000 path of the image layer against OpenJPEG's tools.
//
//   lumatra-bench [--runs N] [--j2k-runs N] [--idle-runs N] [--idle-pause-ms MS] [--quality Q]...
//                 [--path reference|portable|sse2|sse41|avx2|fast] [--corpus DIR] [--cli PATH]
//                 [--work-dir DIR] [--no-j2k] [--no-threads] [--no-end-to-end] [--json] [IMAGE.bmp ...]
//
// Without images: one Kodak photograph and a 12-, a 24- and (for the thread rows) a 48-megapixel
// picture tiled from the corpus photographs. The paths of one measurement run interleaved in a
// child process of their own, once to warm up and then in N rounds (more for small pictures);
// every figure is the median with its spread (lowest, highest) over the rounds, and every ratio is
// taken round by round. The peak memory of a path is the resident set its first run added. The
// end-to-end rows (the 12- and 48-megapixel pictures) run on 1, 2 and all CPUs, warm and after a
// pause of --idle-pause-ms before each run (default 3000; 0 leaves the idle rows out).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchImages.h"
#include "ChildMeasure.h"
#include "Drivers.h"
#include "Figures.h"
#include "codec/CodecPath.h"
#include "codec/CodecThreads.h"
#include "image/OperationMessages.h"
#include "platform/Host.h"
#include "tools/Bmp24.h"

namespace {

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

int Usage() {
  std::fprintf(stderr,
               "usage: lumatra-bench [--runs N] [--j2k-runs N] [--idle-runs N] [--idle-pause-ms MS] [--quality Q]...\n"
               "                     [--path reference|portable|sse2|sse41|avx2|fast] [--corpus DIR] [--cli PATH]\n"
               "                     [--work-dir DIR] [--no-j2k] [--no-threads] [--no-end-to-end] [--json]\n"
               "                     [IMAGE.bmp ...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bench::StartSpawner();
  bench::BenchOptions options;
  options.corpus = std::string(LUMATRA_SHARED_DIR) + "/corpus/photo-bmp";
  options.cli = LUMATRA_CLI;
  options.workDir = ".";
  orvo::CodecPath path = orvo::DefaultCodecPath();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--runs" && hasValue) {
      options.runs = std::atoi(argv[++i]);
    } else if (arg == "--j2k-runs" && hasValue) {
      options.j2kRuns = std::atoi(argv[++i]);
    } else if (arg == "--idle-runs" && hasValue) {
      options.idleRuns = std::atoi(argv[++i]);
    } else if (arg == "--idle-pause-ms" && hasValue) {
      options.idlePauseMs = std::atoi(argv[++i]);
    } else if (arg == "--quality" && hasValue) {
      options.qualities.push_back(std::atoi(argv[++i]));
    } else if (arg == "--corpus" && hasValue) {
      options.corpus = argv[++i];
    } else if (arg == "--cli" && hasValue) {
      options.cli = argv[++i];
    } else if (arg == "--work-dir" && hasValue) {
      options.workDir = argv[++i];
    } else if (arg == "--path" && hasValue) {
      if (!orvo::ParseCodecPath(argv[++i], path) || !orvo::SetDefaultCodecPath(path)) {
        std::fprintf(stderr, "codec path %s is unknown or not supported here\n", argv[i]);
        return 2;
      }
    } else if (arg == "--no-j2k") {
      options.j2k = false;
    } else if (arg == "--no-threads") {
      options.threads = false;
    } else if (arg == "--no-end-to-end") {
      options.endToEnd = false;
    } else if (arg == "--json") {
      options.json = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      options.images.push_back(arg);
    }
  }
  if (options.runs < 1 || options.j2kRuns < 1 || options.idleRuns < 1 || options.idlePauseMs < 0) return Usage();
  if (options.qualities.empty()) options.qualities = {50, 75};

  MessageCollector quiet;  // no message of the image layer reaches the terminal

  // Pictures for the codec rows, and the ones the thread rows scale over.
  std::vector<bench::NamedPicture> pictures, scaling;
  if (options.images.empty()) {
    const std::vector<tools::Picture24> tiles = bench::LoadBmpFolder(options.corpus);
    if (tiles.empty()) {
      std::fprintf(stderr, "no 24-bit BMP photographs in %s\n", options.corpus.c_str());
      return 1;
    }
    pictures.push_back({"kodak", tiles.front()});
    pictures.push_back({"12mp", bench::Tile(tiles, 4240, 2832)});
    pictures.push_back({"24mp", bench::Tile(tiles, 6000, 4000)});
    scaling.push_back(pictures[1]);
    scaling.push_back({"48mp", bench::Tile(tiles, 8000, 6000)});
  } else {
    for (const std::string& image : options.images) {
      bench::NamedPicture named;
      if (!tools::LoadBmp24(image, named.picture)) {
        std::fprintf(stderr, "%s: not an uncompressed 24-bit BMP\n", image.c_str());
        return 1;
      }
      const size_t slash = image.find_last_of('/');
      named.name = image.substr(slash == std::string::npos ? 0 : slash + 1);
      pictures.push_back(named);
      scaling.push_back(std::move(named));
    }
  }

  bench::CFigures figures(options.json);
  figures.Text("machine", MachineName());
  figures.Number("cpus", orvo::AvailableCpuCount(), 0);
  figures.Number("codec_threads", orvo::CodecThreadCount(), 0);
  figures.Text("codec_path", orvo::CodecPathName(orvo::DefaultCodecPath()));
  figures.Number("runs", options.runs, 0);
  for (const bench::NamedPicture& named : pictures) {
    const std::string size = std::to_string(named.picture.width) + " x " + std::to_string(named.picture.height);
    figures.Text(named.name + ".size", size);
    figures.Number(named.name + ".megapixels", static_cast<double>(named.picture.width) * named.picture.height / 1e6,
                   2);
    for (int quality : options.qualities) bench::BenchJpeg(figures, named, quality, options);
  }
  if (options.threads) {
    for (const bench::NamedPicture& named : scaling) bench::BenchThreads(figures, named, 75, options);
  }
  // End to end on the 12- and 48-megapixel pictures (or every picture given).
  if (options.endToEnd) {
    for (const bench::NamedPicture& named : options.images.empty() ? scaling : pictures) {
      bench::BenchEndToEnd(figures, named, options);
    }
  }
  // The JPEG 2000 path is slow: the first picture and the 12-megapixel one (or every picture given).
  if (options.j2k) {
    for (size_t i = 0; i < pictures.size(); ++i) {
      if (options.images.empty() && i == 2) continue;
      bench::BenchJpeg2000(figures, pictures[i], 50, options);
    }
  }
  figures.Finish();
  return 0;
}
