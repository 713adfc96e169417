// One conversion: IN opened as the viewer's Open does, written out by the document's Save As.
#pragma once

#include <optional>
#include <string>

#include "cli/Options.h"

struct ConvertRequest {
  std::string input, output;  // "-": standard input or output
  JpegLibChoice jpegLib = JpegLibChoice::own;
  std::optional<int> quality, ratio;
  std::string fromExt;  // the type of standard input
  std::string toExt;    // the type of standard output
  bool quiet = false;
  int threads = 0;       // OpenJPEG's workers (0: its default)
  int codecThreads = 0;  // the own codec's threads (0: the process's count)
};

// Prints message boxes and failures ("lumatra-cli: ...") on standard error; standard output gets
// the image when OUT is "-", and nothing else. Returns the exit status: 0 when the output was
// written (created or replaced), 3 when it could not be (no space, no permission, no folder, an
// I/O error), 1 when the input could not be converted.
int ConvertOne(const ConvertRequest& request);
