// End to end, as a user meets it: lumatra-cli convert against the IJG library's own tools on the
// same files, each a spawned process, interleaved (A B A B), every output removed before its run.
// The files lie in the work folder, which should be on disk rather than tmpfs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "ChildMeasure.h"
#include "Drivers.h"
#include "tools/Bmp24.h"

namespace bench {

namespace {

struct Command {
  std::vector<std::string> argv;
  std::string output;  // removed before every run
};

struct Row {
  const char* name;
  Command own, tool;
};

void MeasureRow(CFigures& figures, const std::string& prefix, const Row& row, int runs) {
  const std::string key = prefix + row.name;
  if (!HaveProgram(row.tool.argv[0])) {
    figures.Text(key + ".skipped", row.tool.argv[0] + " is not installed");
    return;
  }
  std::vector<double> ownSeconds, toolSeconds, ownPeak, toolPeak;
  for (int round = 0; round <= runs; ++round) {  // round 0 warms the page cache
    for (const Command* command : {&row.own, &row.tool}) {
      std::remove(command->output.c_str());
      const ProgramRun run = RunProgram(command->argv);
      if (!run.ok) {
        figures.Text(key + ".error", command->argv[0] + " failed");
        return;
      }
      if (round == 0) continue;
      (command == &row.own ? ownSeconds : toolSeconds).push_back(run.seconds);
      (command == &row.own ? ownPeak : toolPeak).push_back(static_cast<double>(run.peakKiB));
    }
  }
  std::remove(row.own.output.c_str());
  std::remove(row.tool.output.c_str());
  const std::string tool = row.tool.argv[0];
  figures.Spreads(key + ".lumatra_cli.ms", Summarise(Scaled(ownSeconds, 1e3)), 1);
  figures.Spreads(key + "." + tool + ".ms", Summarise(Scaled(toolSeconds, 1e3)), 1);
  figures.Number(key + ".lumatra_cli.peak_kib", Summarise(ownPeak).high, 0);
  figures.Number(key + "." + tool + ".peak_kib", Summarise(toolPeak).high, 0);
  // Round by round: the tool's time over ours (above 1: ours is faster), our peak over theirs.
  figures.Spreads(key + ".ratio.lumatra_cli_vs_" + tool, Summarise(RoundRatios(toolSeconds, ownSeconds)), 3);
  figures.Spreads(key + ".peak_ratio.lumatra_cli_over_" + tool, Summarise(RoundRatios(ownPeak, toolPeak)), 3);
}

}  // namespace

void BenchEndToEnd(CFigures& figures, const NamedPicture& named, const BenchOptions& options) {
  const std::string prefix = named.name + ".end_to_end.";
  if (!HaveProgram(options.cli)) {
    figures.Text(prefix + "skipped", options.cli + " is not built");
    return;
  }
  std::string pattern = options.workDir + "/lumatra-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    figures.Text(prefix + "error", "no work folder in " + options.workDir);
    return;
  }
  const std::string folder = pattern;
  const std::string bmp = folder + "/in.bmp", jpg = folder + "/in.jpg";
  if (!tools::WriteBmp24(bmp, named.picture) || !RunProgram({options.cli, "convert", bmp, jpg}).ok) {
    figures.Text(prefix + "error", "cannot make the input files in " + folder);
  } else {
    const Row rows[] = {
        {"encode",
         {{options.cli, "convert", bmp, folder + "/own.jpg", "--quality", "75"}, folder + "/own.jpg"},
         {{"cjpeg", "-quality", "75", "-sample", "2x2", "-outfile", folder + "/cjpeg.jpg", bmp},
          folder + "/cjpeg.jpg"}},
        // djpeg's fast DCT without smoothing gives our decoder's pixels exactly.
        {"decode",
         {{options.cli, "convert", jpg, folder + "/own.bmp"}, folder + "/own.bmp"},
         {{"djpeg", "-dct", "fast", "-nosmooth", "-bmp", "-outfile", folder + "/djpeg.bmp", jpg},
          folder + "/djpeg.bmp"}},
    };
    for (const Row& row : rows) MeasureRow(figures, prefix, row, options.runs);
  }
  std::remove(jpg.c_str());
  std::remove(bmp.c_str());
  rmdir(folder.c_str());
}

}  // namespace bench
