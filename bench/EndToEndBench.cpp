// End to end, as a user meets it: lumatra-cli convert against the IJG library's own tools on the
// same files, each a spawned process, interleaved (A B A B), every output removed before its run.
// The files lie in the work folder, which should be on disk rather than tmpfs.
//
// Every row is measured on one, two and all of the CPUs the bench may use (taskset), both warm
// (run after run) and idle (a pause before each run, as one photo is converted now and then): a
// virtual machine hands the memory a program freed back to its host within seconds, and the next
// program then pays for fetching it again, which no warm figure shows.
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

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

// The CPUs a row runs on: the first `count` of those the bench may use, as a taskset list.
std::string CpuList(int count) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return std::string();
  std::string list;
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    list += (list.empty() ? "" : ",") + std::to_string(cpu);
    ++taken;
  }
  return list;
}

int AllowedCpuCount() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  return CPU_COUNT(&allowed);
}

// How a row is run: on which CPUs, and how long the machine rests before each run (0: warm).
struct Setting {
  std::string name;  // "cpus2.idle"
  std::string cpus;  // a taskset list
  int pauseMs = 0;
  int runs = 0;
};

std::vector<std::string> OnCpus(const std::vector<std::string>& argv, const std::string& cpus) {
  std::vector<std::string> pinned = {"taskset", "-c", cpus};
  pinned.insert(pinned.end(), argv.begin(), argv.end());
  return pinned;
}

void MeasureRow(CFigures& figures, const std::string& prefix, const Row& row, const Setting& setting) {
  const std::string key = prefix + row.name + "." + setting.name;
  if (!HaveProgram(row.tool.argv[0])) {
    figures.Text(key + ".skipped", row.tool.argv[0] + " is not installed");
    return;
  }
  std::vector<double> ownSeconds, toolSeconds, ownPeak, toolPeak;
  for (int round = 0; round <= setting.runs; ++round) {  // round 0 warms the page cache
    for (const Command* command : {&row.own, &row.tool}) {
      std::remove(command->output.c_str());
      if (setting.pauseMs > 0) {
        sync();  // the last run's output is on its way to disk before the pause, not during the run
        std::this_thread::sleep_for(std::chrono::milliseconds(setting.pauseMs));
      }
      const ProgramRun run = RunProgram(OnCpus(command->argv, setting.cpus));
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
    std::vector<int> counts = {1, 2, AllowedCpuCount()};
    if (counts[2] <= 2) counts.resize(static_cast<size_t>(counts[2]));
    for (const int count : counts) {
      const std::string cpus = CpuList(count);
      const std::string name = "cpus" + std::to_string(count);
      std::vector<Setting> settings = {{name + ".warm", cpus, 0, options.runs}};
      if (options.idlePauseMs > 0) settings.push_back({name + ".idle", cpus, options.idlePauseMs, options.idleRuns});
      for (const Setting& setting : settings) {
        for (const Row& row : rows) MeasureRow(figures, prefix, row, setting);
      }
    }
  }
  std::remove(jpg.c_str());
  std::remove(bmp.c_str());
  rmdir(folder.c_str());
}

}  // namespace bench
