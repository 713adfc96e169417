/*
 * Keeps a failure slot and a thread count for each thread, so calls running side by side do not
 * mix.
 */
#include "Failure.h"

#include <cerrno>
#include <utility>

namespace velquin {

namespace {

thread_local Failure t_failure;
thread_local int t_threads = 0;

}  // namespace

void Fail(int reason, int osError, std::string detail) {
  if (t_failure.reason != VELQUIN_OK) return;
  t_failure = {reason, osError, std::move(detail)};
}

void FailWrite(int osError) {
  // An exhausted quota counts as a full disk.
  if (osError == ENOSPC || osError == EDQUOT) {
    Fail(VELQUIN_NO_SPACE, osError);
  } else if (osError == EFBIG) {
    Fail(VELQUIN_FILE_SIZE_LIMIT, osError);
  } else {
    Fail(VELQUIN_CANNOT_WRITE, osError);
  }
}

void BeginCall(int threads) {
  t_failure = Failure();
  t_threads = threads > 0 ? threads : 0;
}

// Empties the slot, so a later Fail on this thread is recorded again.
Failure TakeFailure() { return std::exchange(t_failure, Failure()); }
int RequestedThreads() { return t_threads; }

}  // namespace velquin
