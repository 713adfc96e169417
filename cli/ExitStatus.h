// What lumatra-cli's exit status tells a script or a cluster's engine: whether trying again
// (elsewhere) can help.
#pragma once

enum ExitStatus {
  kExitDone = 0,          // every output written (or, in a batch, left as it was)
  kExitInputFailed = 1,   // an input could not be converted: missing, unreadable, damaged
  kExitUsage = 2,         // the command line or the list is wrong: nothing was converted
  kExitOutputFailed = 3,  // an output could not be written: no space, no permission, I/O error
};
