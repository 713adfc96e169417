// Many conversions at once: each input to one output in a folder, in parallel.
#pragma once

#include "cli/Options.h"

// Each conversion runs in a child process of its own (its own documents, host and library
// choice); the children's messages are passed on, one conversion at a time, as each ends.
// Returns the exit status: 0 when every output was written, 1 otherwise, 2 on a usage error.
int ConvertMany(const CliOptions& options);
