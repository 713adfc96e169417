// The command line of lumatra-cli, parsed with getopt_long: the same option names and the same
// messages for every form of convert.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/FileList.h"

// Which library reads and writes JPG files. Auto reads with OrvoJpegLib where its header check
// takes the stream's layout and with the IJG library otherwise; it writes with OrvoJpegLib.
enum class JpegLibChoice { own, ijg, automatic };

struct CliOptions {
  enum class Action { help, version, convertOne, convertMany };
  Action action = Action::help;

  JpegLibChoice jpegLib = JpegLibChoice::own;
  std::optional<int> quality;
  std::optional<int> ratio;
  bool quiet = false;
  int threads = 0;  // codec threads; 0: the default (LUMATRA_THREADS, else every CPU allowed)

  // convertOne; "-" reads standard input (as fromExt) or writes standard output (as toExt)
  std::string input, output;
  std::string fromExt;
  // convertMany: toExt is one of the ten accepted extensions, without the dot
  std::string toExt;
  std::string outDir;
  int jobs = 0;  // 0: one per CPU the process may use
  std::vector<std::string> inputs;
  std::string filesFrom;  // a list of inputs, one a line; "-" is standard input
  ListForm listForm = ListForm::lines;
  // Where K (and N) of the shard come from: --shard K/N, or an engine's variables (--shard
  // auto: a Slurm job array's; --shard auto/N: a Kubernetes indexed Job's index).
  enum class ShardSource { given, slurmArray, indexedJob };
  ShardSource shardSource = ShardSource::given;
  int shard = 1, shardCount = 1;
  bool skipExisting = false;  // an output that exists is left as it is
  bool dryRun = false;        // list the shard's work, convert nothing
  std::string report;         // JSON Lines, one record per input; "-" is standard error
  std::string keepTree;       // outputs at their path relative to this folder; empty: flat
};

// Parses argv (which getopt_long may reorder). On a usage error returns false with the message
// (without the program name).
bool ParseCommandLine(int argc, char** argv, CliOptions& options, std::string& error);

const char* UsageText();

struct option;
// The message for what getopt_long returned as '?' or ':' (given: the argument just passed),
// worded as GNU tools word it; the commands of lumatra-cli share it.
std::string GetoptErrorText(int id, const char* given, const option* longOptions, const char* shortOptions);
