// One conversion: IN opened as the viewer's Open does, written out by the document's Save As.
#pragma once

#include <optional>
#include <string>

struct ConvertRequest {
  std::string input, output;
  int jpegLib = 1;
  std::optional<int> quality, ratio;
};

// Prints message boxes on standard output and failures on standard error ("lumatra-cli: ...").
// Returns the exit status: 0 when the output was written (created or replaced), 1 otherwise.
int ConvertOne(const ConvertRequest& request);
