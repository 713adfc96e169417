// The JPEG 2000 path of the image layer (Save As and open of JPC and JP2 files, through the
// temporary BMP and the transcoder) against OpenJPEG's own tools run as child processes on the
// same BMP and ratio.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "ChildMeasure.h"
#include "Drivers.h"
#include "image/DibImage.h"
#include "tools/Bmp24.h"
#include "velquin/Velquin.h"

namespace bench {

namespace {

// Median seconds of a program over runs after one warm-up; negative when it fails.
double TimeProgram(const std::vector<std::string>& argv, int runs) {
  std::vector<double> seconds;
  for (int i = 0; i <= runs; ++i) {
    const ProgramRun run = RunProgram(argv);
    if (!run.ok) return -1;
    if (i > 0) seconds.push_back(run.seconds);
  }
  return Summarise(seconds).median;
}

}  // namespace

void BenchJpeg2000(CFigures& figures, const NamedPicture& named, int ratio, const BenchOptions& options) {
  char folderTemplate[] = "/tmp/lumatra-bench-XXXXXX";
  if (mkdtemp(folderTemplate) == nullptr) return;
  const std::string folder = folderTemplate;
  const std::string bmp = folder + "/in.bmp";
  const std::string prefix = named.name + ".j2k.r" + std::to_string(ratio) + ".";
  CDibImage image;
  if (!tools::WriteBmp24(bmp, named.picture) || !image.LoadBmp(bmp.c_str())) {
    figures.Text(prefix + "error", "cannot write and load " + bmp);
    rmdir(folder.c_str());
    return;
  }
  for (const char* form : {"jpc", "jp2"}) {
    const std::string own = folder + "/own." + form;
    const std::string tool = folder + "/tool." + form;
    const std::string direct = folder + "/direct." + form;
    const std::string directBmp = folder + "/direct.bmp";
    const std::string key = prefix + form + ".";
    const std::vector<PathSpec> paths = {
        // Save As through the image layer: temporary BMP, transcoder, file.
        {"save", [] {}, [&]() -> long long { return image.SaveJpeg2000(own.c_str(), ratio) ? 1 : -1; }, {}},
        // Open through the image layer: transcoder, temporary BMP, LoadBmp.
        {"open",
         [] {},
         [&]() -> long long {
           CDibImage loaded;
           return loaded.LoadJpeg2000(own.c_str()) ? 1 : -1;
         },
         {}},
        // The transcoder alone, file to file: the difference to the above is the image layer's
        // temporary BMP.
        {"save_transcoder_only",
         [] {},
         [&]() -> long long { return ImageTranscode(bmp.c_str(), direct.c_str(), ratio) == 1 ? 1 : -1; },
         {}},
        {"open_transcoder_only",
         [] {},
         [&]() -> long long { return ImageTranscode(own.c_str(), directBmp.c_str(), 0) == 1 ? 1 : -1; },
         {}},
    };
    const std::vector<PathTimes> times = MeasureInterleaved(paths, options.j2kRuns);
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
    const struct {
      const char* stage;
      const PathTimes& own;
      const PathTimes& transcoder;
      const char* tool;
      double all, one;
    } stages[] = {{"save", times[0], times[2], "opj_compress", compress, compressOne},
                  {"open", times[1], times[3], "opj_decompress", decompress, decompressOne}};
    for (const auto& s : stages) {
      const std::string name = key + s.stage;
      if (!s.own.ok) {
        figures.Text(name + ".error", "the image layer failed");
        continue;
      }
      const Spread ms = Summarise(Scaled(s.own.seconds, 1e3));
      figures.Spreads(name + ".own_ms", ms, 1);
      figures.Number(name + ".own_peak_kib", static_cast<double>(s.own.peakKiB), 0);
      if (s.transcoder.ok) {
        figures.Number(name + ".transcoder_only_ms", Summarise(Scaled(s.transcoder.seconds, 1e3)).median, 1);
      }
      if (s.all > 0) {
        figures.Number(name + "." + s.tool + "_ms", s.all * 1e3, 1);
        figures.Number(name + ".ratio.own_vs_opj", s.all * 1e3 / ms.median, 3);
      }
      if (s.one > 0) figures.Number(name + "." + s.tool + "_1thread_ms", s.one * 1e3, 1);
    }
    std::remove(own.c_str());
    std::remove(tool.c_str());
  }
  std::remove((folder + "/tool-out.bmp").c_str());
  std::remove(bmp.c_str());
  rmdir(folder.c_str());
}

}  // namespace bench
