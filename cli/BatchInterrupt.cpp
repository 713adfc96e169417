/*
 * Passes a caught signal on to the batch's workers and records it for the main loop to find. The
 * handler and the class share state through atomics at file scope, since a handler is given
 * nothing but the signal's number. Around each fork the order is BeginFork, then InWorker in the
 * child or Started and EndFork in the parent.
 */
#include "cli/BatchInterrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// As many workers as --jobs allows.
constexpr int kMaxWorkers = 1024;

std::atomic<int> g_pending{0};
std::atomic<pid_t> g_workers[kMaxWorkers];
struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount];

static_assert(std::atomic<pid_t>::is_always_lock_free, "the handler reads the workers");

// Async-signal-safe: kill only. No SA_RESTART, so that the batch's waitpid returns at once.
void OnSignal(int sig) {
  // kill may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  g_pending.store(sig);
  for (auto& worker : g_workers) {
    const pid_t pid = worker.load();
    if (pid > 0) ::kill(pid, sig);
  }
  errno = saved;
}

}  // namespace

CBatchInterrupt::CBatchInterrupt() {
  g_pending.store(0);
  for (auto& worker : g_workers) worker.store(0);
  sigemptyset(&m_held);
  for (int i = 0; i < kSignalCount; ++i) {
    sigaddset(&m_held, kSignals[i]);
    struct sigaction current {};
    g_installed[i] = false;
    if (::sigaction(kSignals[i], nullptr, &current) != 0) continue;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
    struct sigaction ours {};
    ours.sa_handler = OnSignal;
    sigemptyset(&ours.sa_mask);
    // Holds back the other two signals while the handler runs.
    for (int other : kSignals) sigaddset(&ours.sa_mask, other);
    g_installed[i] = ::sigaction(kSignals[i], &ours, &g_previous[i]) == 0;
  }
}

CBatchInterrupt::~CBatchInterrupt() { Restore(); }

void CBatchInterrupt::Restore() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (g_installed[i]) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
}

int CBatchInterrupt::Pending() const { return g_pending.load(); }

void CBatchInterrupt::BeginFork() { ::sigprocmask(SIG_BLOCK, &m_held, &m_before); }

void CBatchInterrupt::EndFork() { ::sigprocmask(SIG_SETMASK, &m_before, nullptr); }

// The signals are released last: before Restore, one held back would run the batch's handler here
// and be sent on to the sibling workers.
void CBatchInterrupt::InWorker() {
  Restore();
  for (auto& worker : g_workers) worker.store(0);
  EndFork();
}

void CBatchInterrupt::Started(pid_t pid) {
  if (pid <= 0) return;
  for (auto& worker : g_workers) {
    pid_t empty = 0;
    if (worker.compare_exchange_strong(empty, pid)) return;
  }
}

// Frees the slot, so that a later signal is not sent to a pid the system may have given to another
// process.
void CBatchInterrupt::Ended(pid_t pid) {
  for (auto& worker : g_workers) {
    pid_t expected = pid;
    if (worker.compare_exchange_strong(expected, 0)) return;
  }
}

void CBatchInterrupt::ExitBySignal() {
  const int sig = g_pending.load();
  Restore();
  if (sig > 0) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
  }
  // An earlier handler that returned: the shell's convention for a death by signal.
  std::_Exit(128 + sig);
}
