// What a batch will do before it does anything: the list read, every output named and checked
// for collisions over the whole list, and the entries of this shard.
#pragma once

#include <string>
#include <vector>

#include "cli/Options.h"

struct BatchEntry {
  std::string input, output;
  bool outputExists = false;  // with --skip-existing: a regular file is there already
};

// The output of an input: in outDir, named after the input with the extension ext; with a
// keep-tree base, at the input's path relative to it. Empty when the input does not lie in base.
std::string BatchOutputName(const std::string& input, const std::string& outDir, const std::string& ext,
                            const std::string& keepTreeBase);

// Fills entries with the shard's inputs and outputs, in list order. On failure prints the reason
// and returns the exit status (1 for a list that cannot be read, 2 for a malformed list, a name
// collision or an input outside the --keep-tree folder); 0 otherwise.
int PlanBatch(const CliOptions& options, std::vector<BatchEntry>& entries);

// How the batch shares the CPUs the process may use (its affinity mask and CPU quota): the
// conversions run at once (--jobs, else one per CPU, never more than there are to convert) and
// the codec threads of each (--threads, else the CPUs shared out between them).
struct BatchShares {
  int cpus = 1;
  size_t parallel = 1;
  int threads = 1;
};
BatchShares ShareCpus(const CliOptions& options, const std::vector<BatchEntry>& entries);

// --dry-run: prints the inputs that a run would convert on standard output, one a line (NUL-ended
// with --null), so that with --skip-existing it is the list still to do, and "IN -> OUT" for each
// on standard error (unless quiet); with --report, a record per input ("planned" or "skipped").
// Nothing is written. Returns the exit status.
int ListBatch(const CliOptions& options, const std::vector<BatchEntry>& entries, const BatchShares& shares);
