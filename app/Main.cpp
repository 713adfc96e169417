// lumatra: the multiple-document image viewer.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "app/CommandLine.h"
#include "app/LumatraApp.h"
#include "image/JpegLayout.h"
#include "image/JpegOwn.h"
#include "platform/File.h"
#include "platform/MainGuard.h"
#include "res/Resources.h"

// The one application object, built before main runs.
CLumatraApp theApp;

namespace {

// Test seam: LUMATRA_TEST_SLOW_SAVE_MS=N holds every file the program writes back N ms before it
// takes its place, so that a test on a real X server can look at the window during a save.
// Unset (or not a positive number), nothing is installed.
class SlowSaves : public FileFaultInjector {
 public:
  explicit SlowSaves(long ms) : m_ms(ms) {}
  int BeforeCommit(const std::string& /*path*/) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(m_ms));
    return 0;
  }

 private:
  long m_ms;
};

void InstallSlowSavesForTesting() {
  const char* value = std::getenv("LUMATRA_TEST_SLOW_SAVE_MS");
  const long ms = value ? std::strtol(value, nullptr, 10) : 0;
  if (ms <= 0) return;
  static SlowSaves slow(ms);
  SetFileFaultInjector(&slow);
}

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
    case CLumatraCommandLine::Action::run:
      break;
  }
  if (line.ignoredArguments) std::fputs(LumatraIgnoredArgumentsText(), stderr);
  res::RegisterResources();
  theApp.m_startupFiles = std::move(line.files);
  InstallSlowSavesForTesting();
  SetLibraryChoiceWords("choose it under File > Option");
  StartOwnCodecThreads();
  return AfxWinMain(argc, argv);
}

}  // namespace

int main(int argc, char** argv) { return RunGuarded("lumatra", RunLumatra, argc, argv); }
