// lumatra: the multiple-document image viewer.
#include <cstdio>
#include <utility>

#include "app/CommandLine.h"
#include "app/LumatraApp.h"
#include "platform/MainGuard.h"
#include "res/Resources.h"

// The one application object, built before main runs.
CLumatraApp theApp;

namespace {

int RunLumatra(int argc, char** argv) {
  // Read before the toolkit starts: --help and --version work without a display.
  CLumatraCommandLine line = ParseLumatraCommandLine(argc, argv);
  switch (line.action) {
    case CLumatraCommandLine::Action::help:
      std::fputs(LumatraUsageText(), stdout);
      return 0;
    case CLumatraCommandLine::Action::version:
      std::fputs(LumatraVersionText().c_str(), stdout);
      return 0;
    case CLumatraCommandLine::Action::usageError:
      std::fprintf(stderr, "lumatra: %s\nTry 'lumatra --help' for more information.\n", line.error.c_str());
      return 2;
    case CLumatraCommandLine::Action::run:
      break;
  }
  if (line.ignoredArguments) std::fputs(LumatraIgnoredArgumentsText(), stderr);
  res::RegisterResources();
  theApp.m_startupFiles = std::move(line.files);
  return AfxWinMain(argc, argv);
}

}  // namespace

int main(int argc, char** argv) { return RunGuarded("lumatra", RunLumatra, argc, argv); }
