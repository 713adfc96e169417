/*
 * Chooses the command from the arguments, runs it and returns its exit status. compare is split
 * off first because it parses its own arguments; the other commands share one CliOptions, which
 * ParseCommandLine and then ResolveShard must both accept before the action is looked at.
 */
#include "cli/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/Batch.h"
#include "cli/Compare.h"
#include "cli/Convert.h"
#include "cli/Options.h"
#include "cli/Shard.h"
#include "cli/Threads.h"

#ifndef LUMATRA_VERSION
#define LUMATRA_VERSION "unknown"
#endif

int RunCommandLine(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "compare") return RunCompare(argc, argv, 2);
  CliOptions options;
  std::string error;
  // The order matters: ResolveShard works on options already parsed, and is skipped when parsing
  // fails, so error holds the reason of the step that failed.
  if (!ParseCommandLine(argc, argv, options, error) ||
      !ResolveShard(
          options, [](const char* name) { return static_cast<const char*>(std::getenv(name)); }, error)) {
    std::fprintf(stderr, "lumatra-cli: %s\nTry 'lumatra-cli --help' for more information.\n", error.c_str());
    return 2;
  }
  switch (options.action) {
    case CliOptions::Action::help:
      std::fputs(UsageText(), stdout);
      return 0;
    case CliOptions::Action::version:
      std::printf("lumatra-cli (Lumatra) %s\n", LUMATRA_VERSION);
      return 0;
    case CliOptions::Action::convertOne: {
      const int threads = options.threads > 0 ? UseThreads(options.threads) : UseDefaultThreads();
      // The last value is 0 unless a thread count was asked for, which tells a request from the
      // default.
      return ConvertOne({options.input, options.output, options.jpegLib, options.quality, options.ratio,
                         options.fromExt, options.toExt, options.quiet, threads, options.threads > 0 ? threads : 0});
    }
    case CliOptions::Action::convertMany:
      return ConvertMany(options);
  }
  return 2;
}
