// What lumatra reads from its command line: --open FILE..., --help and --version. Anything else
// stays unread, as the viewer has always done, with one line on standard error that points to
// --open. Parsed before the toolkit starts, so --help and --version need no display.
#pragma once

#include <string>
#include <vector>

struct CLumatraCommandLine {
  enum class Action { run, help, version };
  Action action = Action::run;
  std::vector<std::string> files;  // --open, in the order given
  bool ignoredArguments = false;   // there were arguments that are not read
};

CLumatraCommandLine ParseLumatraCommandLine(int argc, const char* const* argv);
// The --help text (also the source of the manual page).
const char* LumatraUsageText();
// The --version line.
std::string LumatraVersionText();
// The line on standard error about arguments that are not read.
const char* LumatraIgnoredArgumentsText();
