// The failure of the transcode running on this thread, raised where it happens and read by the
// entry point; and the OpenJPEG worker count the call asked for.
#pragma once

#include <string>

#include "Velquin.h"

namespace velquin {

struct Failure {
  int reason = VELQUIN_OK;
  int osError = 0;
  std::string detail;  // OpenJPEG's error text
};

// The first failure raised during a call counts: later ones are its consequences.
void Fail(int reason, int osError = 0, std::string detail = {});
// A failed write or creation of the output, told apart by errno (full, size limit, other).
void FailWrite(int osError);
// Starts a call: no failure yet, the given thread count (0: OpenJPEG's default).
void BeginCall(int threads);
Failure TakeFailure();
int RequestedThreads();

}  // namespace velquin
