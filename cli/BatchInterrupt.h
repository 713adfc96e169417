// A batch's answer to SIGINT, SIGTERM and SIGHUP: the signal goes on to every worker at once,
// the batch stops starting new ones, waits for those running, removes the outputs they had not
// finished, prints what it has and ends by the same signal, as if it had never been caught.
#pragma once

#include <sys/types.h>

#include <csignal>

class CBatchInterrupt {
 public:
  // Installs the handlers (none where the signal is ignored: a batch started with nohup stays
  // deaf to SIGHUP, and its workers with it).
  CBatchInterrupt();
  ~CBatchInterrupt();  // puts the earlier handlers back
  CBatchInterrupt(const CBatchInterrupt&) = delete;
  CBatchInterrupt& operator=(const CBatchInterrupt&) = delete;

  // The signal received, or 0.
  int Pending() const;

  // Around a fork: the signals are held back until the worker is known (ForkedWorker in the
  // child, Started or nothing in the parent) and then released by the caller's EndFork.
  void BeginFork();
  void EndFork();
  // In the new worker: the handlers the program had, and the signals released.
  void InWorker();
  // In the batch: the worker to pass a signal on to (-1 when it could not be started).
  void Started(pid_t pid);
  // The worker has ended.
  void Ended(pid_t pid);

  // Ends the batch by the signal received: the earlier action, by default the end of the
  // process with that signal as its status.
  [[noreturn]] void ExitBySignal();

 private:
  void Restore();

  sigset_t m_held{};
  sigset_t m_before{};
};
