#include "cli/Options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "image/Documents.h"

namespace {

// A whole decimal integer within [low, high]; anything else (blanks, signs of a second
// number, overflow) is refused.
bool ParseInt(const std::string& text, int low, int high, int& value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const long parsed = std::strtol(text.c_str(), nullptr, 10);
  if (parsed < low || parsed > high) return false;
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace

const char* UsageText() {
  return "Usage: lumatra-cli convert IN OUT [--lib own|ijg] [--quality N] [--ratio N]\n"
         "       lumatra-cli convert --to EXT --out-dir DIR [--jobs N] [--lib own|ijg]\n"
         "                           [--quality N] [--ratio N] IN...\n"
         "       lumatra-cli --help | --version\n"
         "\n"
         "Opens IN as the viewer's Open does (the format by its extension, letter case\n"
         "ignored; JPG when none matches) and writes it out with Save As, whose format is\n"
         "picked by the exact extension of OUT: bmp, jpg, jpp, jpc or jp2, all in lower or\n"
         "all in upper case. A name without an extension gets .bmp. Message boxes are\n"
         "printed on standard output.\n"
         "\n"
         "Options:\n"
         "  --lib own|ijg   library for reading and writing JPG files (default: own,\n"
         "                  OrvoJpegLib)\n"
         "  --quality N     JPEG quality for jpg output, 1 to 100 (default 75)\n"
         "  --ratio N       compression ratio for jpc and jp2 output, 1 to 300 (default 50)\n"
         "  --to EXT        convert every IN to this type, named after IN\n"
         "  --out-dir DIR   folder for the outputs of --to (must exist)\n"
         "  --jobs N        conversions run at once with --to (default: one per processor)\n"
         "  --help          show this help and exit\n"
         "  --version       show the version and exit\n"
         "\n"
         "Exit status: 0 when every output was written, 1 when a conversion failed,\n"
         "2 for a usage error.\n";
}

bool ParseCommandLine(int argc, char** argv, CliOptions& options, std::string& error) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    error = "missing command";
    return false;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    options.action = CliOptions::Action::help;
    return true;
  }
  if (args[0] == "--version") {
    options.action = CliOptions::Action::version;
    return true;
  }
  if (args[0].rfind("-", 0) == 0) {
    error = "unrecognized option '" + args[0] + "'";
    return false;
  }
  if (args[0] != "convert") {
    error = "unknown command '" + args[0] + "'";
    return false;
  }

  std::vector<std::string> positional;
  bool haveTo = false, haveOutDir = false, haveJobs = false, optionsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.action = CliOptions::Action::help;
      return true;
    }
    if (arg == "--version") {
      options.action = CliOptions::Action::version;
      return true;
    }
    // --name VALUE or --name=VALUE
    std::string name = arg, value;
    bool inlineValue = false;
    if (const auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inlineValue = true;
    }
    static const std::set<std::string> kWithValue = {"--lib", "--quality", "--ratio", "--to", "--out-dir", "--jobs"};
    if (!kWithValue.count(name)) {
      error = "unrecognized option '" + arg + "'";
      return false;
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) {
        error = "option '" + name + "' requires an argument";
        return false;
      }
      value = args[++i];
    }
    if (name == "--lib") {
      if (value == "own") {
        options.jpegLib = 1;
      } else if (value == "ijg") {
        options.jpegLib = 0;
      } else {
        error = "invalid library '" + value + "' for --lib (use own or ijg)";
        return false;
      }
    } else if (name == "--quality") {
      int n = 0;
      if (!ParseInt(value, 1, 100, n)) {
        error = "invalid quality '" + value + "' (use an integer from 1 to 100)";
        return false;
      }
      options.quality = n;
    } else if (name == "--ratio") {
      int n = 0;
      if (!ParseInt(value, 1, 300, n)) {
        error = "invalid ratio '" + value + "' (use an integer from 1 to 300)";
        return false;
      }
      options.ratio = n;
    } else if (name == "--jobs") {
      int n = 0;
      if (!ParseInt(value, 1, 1024, n)) {
        error = "invalid job count '" + value + "' (use an integer from 1 to 1024)";
        return false;
      }
      options.jobs = n;
      haveJobs = true;
    } else if (name == "--to") {
      std::string ext = value.rfind(".", 0) == 0 ? value.substr(1) : value;
      if (SaveTargetOfExtension(ext.c_str()) == SaveTarget::unsupported) {
        error = "invalid output type '" + value +
                "' for --to (use bmp, jpg, jpp, jpc or jp2, all in lower or all in upper case)";
        return false;
      }
      options.toExt = ext;
      haveTo = true;
    } else if (name == "--out-dir") {
      if (value.empty()) {
        error = "empty folder name for --out-dir";
        return false;
      }
      options.outDir = value;
      haveOutDir = true;
    }
  }

  if (haveTo || haveOutDir) {
    if (!haveTo || !haveOutDir) {
      error = haveTo ? "--to needs --out-dir" : "--out-dir needs --to";
      return false;
    }
    if (positional.empty()) {
      error = "no input files";
      return false;
    }
    options.action = CliOptions::Action::convertMany;
    options.inputs = std::move(positional);
    return true;
  }
  if (haveJobs) {
    error = "--jobs works with --to and --out-dir only";
    return false;
  }
  if (positional.size() != 2) {
    error = positional.size() < 2 ? "convert needs IN and OUT"
                                  : "too many arguments (for many files use --to and --out-dir)";
    return false;
  }
  options.action = CliOptions::Action::convertOne;
  options.input = positional[0];
  options.output = positional[1];
  if (options.input.empty() || options.output.empty()) {
    error = "empty file name";
    return false;
  }
  return true;
}
