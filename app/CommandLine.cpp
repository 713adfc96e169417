/*
 * Turns the argument vector into a CLumatraCommandLine and supplies the texts for help, version
 * and ignored arguments. The functions here print nothing and open nothing. The parser records
 * what was asked for, and the caller prints a text and exits or starts the program with the files.
 */
#include "app/CommandLine.h"

#include <cstring>

#ifndef LUMATRA_VERSION
#define LUMATRA_VERSION "unknown"
#endif

// Starts at 1 because argv[0] is the program's own name. Before --open, the first --help or
// --version ends the scan, so what follows it is never looked at. "x --help" gives help with
// ignoredArguments set, while "--open a.bmp --help" gives run with two files, "a.bmp" and
// "--help".
CLumatraCommandLine ParseLumatraCommandLine(int argc, const char* const* argv) {
  CLumatraCommandLine line;
  bool opening = false;  // after --open every argument is a file, "--" included
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (opening) {
      line.files.emplace_back(arg);
    } else if (std::strcmp(arg, "--help") == 0) {
      line.action = CLumatraCommandLine::Action::help;
      return line;
    } else if (std::strcmp(arg, "--version") == 0) {
      line.action = CLumatraCommandLine::Action::version;
      return line;
    } else if (std::strcmp(arg, "--open") == 0) {
      opening = true;
    } else {
      line.ignoredArguments = true;
    }
  }
  // "--open" alone is what a desktop entry's "--open %F" becomes when it is started from a menu
  // with no file: a plain start.
  return line;
}

const char* LumatraUsageText() {
  return "Usage: lumatra [--open FILE...]\n"
         "  or:  lumatra --help | --version\n"
         "Lumatra shows BMP, JPG, JPP, JPC and JP2 images, each in its own window, and writes\n"
         "them out again in any of these formats with File > Save as.\n"
         "\n"
         "Options:\n"
         "  --open FILE...  open each FILE as File > Open does (the type by its extension;\n"
         "                  a file already open is brought to the front); with no FILE,\n"
         "                  a plain start\n"
         "  --help          show this help and exit\n"
         "  --version       show the version and exit\n"
         "\n"
         "Other arguments are not read.\n"
         "\n"
         "Environment:\n"
         "  LUMATRA_THREADS  threads the JPEG codec may use (1: one thread; default: every\n"
         "                   CPU the process may run on)\n";
}

std::string LumatraVersionText() { return std::string("lumatra (Lumatra) ") + LUMATRA_VERSION + "\n"; }

const char* LumatraIgnoredArgumentsText() {
  return "lumatra: arguments are not read; use 'lumatra --open FILE...' to open files\n";
}
