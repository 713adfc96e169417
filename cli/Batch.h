// Many conversions at once: each input to one output in a folder, in parallel.
#pragma once

#include "cli/Options.h"

// Each conversion runs in a child process of its own (its own documents, host and library
// choice), with a share of the CPUs for its codec threads; the children's messages are passed
// on with one result line per input, in input order, and each input's report record is written
// the moment it finishes. Returns the exit status: 0 when every output of the shard was written
// or skipped, 3 when any output could not be written, else 1 when an input could not be
// converted; 2 on a usage error (a malformed list, a name collision), before anything is done.
int ConvertMany(const CliOptions& options);
