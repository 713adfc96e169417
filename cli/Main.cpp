// lumatra-cli: the viewer's documents and Save As, driven from the command line.
#include <cstdio>
#include <string>

#include "cli/Batch.h"
#include "cli/Compare.h"
#include "cli/Convert.h"
#include "cli/Options.h"
#include "platform/MainGuard.h"

#ifndef LUMATRA_VERSION
#define LUMATRA_VERSION "unknown"
#endif

namespace {

int RunCli(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "compare") return RunCompare(argc, argv, 2);
  CliOptions options;
  std::string error;
  if (!ParseCommandLine(argc, argv, options, error)) {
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
    case CliOptions::Action::convertOne:
      return ConvertOne({options.input, options.output, options.jpegLib, options.quality, options.ratio});
    case CliOptions::Action::convertMany:
      return ConvertMany(options);
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) { return RunGuarded("lumatra-cli", RunCli, argc, argv); }
