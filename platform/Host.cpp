/*
 * Routes message boxes and dialogs to the current host and adds up the ticks spent in boxes while
 * a timed span is open. Spans are counted, not flagged, so they may nest or overlap. The tick
 * total is not reset here, so a timer takes the difference of two readings.
 */
#include "platform/Host.h"

#include <atomic>
#include <string>

#include "headless/ConsoleHost.h"
#include "platform/Clock.h"

namespace {

std::atomic<CHost*> g_host{nullptr};
std::string g_appTitle = "Lumatra";
std::atomic<LONGLONG> g_modalBoxTicks{0};
std::atomic<int> g_timedSpans{0};

int TimedMessageBox(const char* text, const char* caption, UINT style) {
  // Read once, before the box: a span opened while it is showing does not get its time.
  if (g_timedSpans.load() <= 0) return Host().MessageBox(text, caption, style);
  LARGE_INTEGER before{};
  QueryPerformanceCounter(&before);
  const int result = Host().MessageBox(text, caption, style);
  LARGE_INTEGER after{};
  QueryPerformanceCounter(&after);
  g_modalBoxTicks += after.QuadPart - before.QuadPart;
  return result;
}

}  // namespace

CHost& Host() {
  if (CHost* host = g_host.load()) return *host;
  static CConsoleHost fallback;
  return fallback;
}

// Swaps pointers only and takes no ownership, so a host must outlive its installation.
CHost* InstallHost(CHost* host) { return g_host.exchange(host); }

const char* AfxGetAppTitle() { return g_appTitle.c_str(); }
void AfxSetAppTitle(const char* title) { g_appTitle = title ? title : ""; }

LONGLONG ModalBoxTicks() { return g_modalBoxTicks.load(); }
void BeginTimedSpan() { ++g_timedSpans; }
void EndTimedSpan() { --g_timedSpans; }

int AfxMessageBox(const char* text, UINT type, UINT /*helpId*/) { return TimedMessageBox(text, nullptr, type); }

HWND GetActiveWindow() { return nullptr; }

int MessageBoxA(HWND /*owner*/, const char* text, const char* caption, UINT type) {
  // A null caption would make the host show the application's title, so it becomes an empty one.
  return TimedMessageBox(text, caption ? caption : "", type);
}
