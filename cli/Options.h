// The command line of lumatra-cli, parsed.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CliOptions {
  enum class Action { help, version, convertOne, convertMany };
  Action action = Action::help;

  int jpegLib = 1;  // g_nJpegLib: 1 own codec, 0 IJG
  std::optional<int> quality;
  std::optional<int> ratio;

  // convertOne
  std::string input, output;
  // convertMany
  std::string toExt;  // one of the ten accepted extensions, without the dot
  std::string outDir;
  int jobs = 0;  // 0: one per processor
  std::vector<std::string> inputs;
};

// Parses argv. On a usage error returns false with the message (without the program name).
bool ParseCommandLine(int argc, char** argv, CliOptions& options, std::string& error);

const char* UsageText();
