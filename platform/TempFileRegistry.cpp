#include "platform/TempFileRegistry.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace {

// A fixed table: the handler may neither allocate nor lock. Slots go free -> claimed (being
// filled) -> live -> free; the handler touches live slots only.
enum SlotState : int { kFree, kClaimed, kLive };
constexpr int kSlots = 32;

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
Slot g_slots[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];
std::once_flag g_installed;

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads slot states");

// Files first, then folders, which only their files' removal empties.
void RemoveLiveFiles() noexcept {
  for (Slot& slot : g_slots) {
    if (slot.state.load(std::memory_order_acquire) == kLive) ::unlink(slot.path);
  }
  for (Slot& slot : g_slots) {
    if (slot.state.load(std::memory_order_acquire) == kLive) ::rmdir(slot.path);
  }
}

// While a file is rewritten in place, an interrupt waits for the end of the write.
std::atomic<int> g_deferring{0};
std::atomic<int> g_deferred{0};

// Async-signal-safe: unlink, rmdir, sigaction and raise only.
void OnInterrupt(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  if (g_deferring.load() > 0) {
    g_deferred.store(sig);
    errno = savedErrno;
    return;
  }
  RemoveLiveFiles();
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    if (kSignals[i] != sig) continue;
    const struct sigaction& previous = g_previous[i];
    if (previous.sa_flags & SA_SIGINFO) {
      previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
      previous.sa_handler(sig);
    } else {
      // The default action, as if this handler had never been there: the signal is blocked
      // while the handler runs and is delivered again as soon as it returns.
      struct sigaction byDefault {};
      byDefault.sa_handler = SIG_DFL;
      sigemptyset(&byDefault.sa_mask);
      ::sigaction(sig, &byDefault, nullptr);
      ::raise(sig);
    }
  }
  errno = savedErrno;
}

void InstallHandlers() {
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    struct sigaction current {};
    if (::sigaction(kSignals[i], nullptr, &current) != 0) continue;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;  // stays ignored
    g_previous[i] = current;
    struct sigaction ours {};
    ours.sa_sigaction = OnInterrupt;
    ours.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    for (int other : kSignals) sigaddset(&ours.sa_mask, other);
    ::sigaction(kSignals[i], &ours, nullptr);
  }
}

}  // namespace

namespace tempfiles {

int Register(const char* path) noexcept {
  if (!path || std::strlen(path) >= PATH_MAX) return -1;
  try {
    std::call_once(g_installed, InstallHandlers);
  } catch (...) {
    return -1;
  }
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!g_slots[i].state.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire)) continue;
    std::strcpy(g_slots[i].path, path);
    g_slots[i].state.store(kLive, std::memory_order_release);
    return i;
  }
  return -1;
}

void Unregister(int slot) noexcept {
  if (slot >= 0 && slot < kSlots) g_slots[slot].state.store(kFree, std::memory_order_release);
}

DeferInterrupts::DeferInterrupts() noexcept {
  try {
    std::call_once(g_installed, InstallHandlers);
  } catch (...) {
  }
  g_deferring.fetch_add(1);
}

DeferInterrupts::~DeferInterrupts() {
  if (g_deferring.fetch_sub(1) != 1) return;
  if (const int sig = g_deferred.exchange(0)) ::raise(sig);
}

}  // namespace tempfiles

void IgnoreFileSizeSignal() noexcept {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) return;  // the process chose
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}
