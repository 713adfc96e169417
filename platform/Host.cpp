/*
 * Holds the process's current host and title, and routes both message-box calls through Host().
 */
#include "platform/Host.h"

#include <atomic>
#include <string>

#include "headless/ConsoleHost.h"

namespace {

std::atomic<CHost*> g_host{nullptr};
std::string g_appTitle = "Lumatra";
}  // namespace

CHost& Host() {
  if (CHost* host = g_host.load()) return *host;
  // Built on the first call that finds no host installed.
  static CConsoleHost fallback;
  return fallback;
}

CHost* InstallHost(CHost* host) { return g_host.exchange(host); }

const char* AfxGetAppTitle() { return g_appTitle.c_str(); }
void AfxSetAppTitle(const char* title) { g_appTitle = title ? title : ""; }

int AfxMessageBox(const char* text, UINT type, UINT /*helpId*/) { return Host().MessageBox(text, nullptr, type); }

HWND GetActiveWindow() { return nullptr; }

// A null caption becomes an empty one, because null would ask the host for the application's
// title.
int MessageBoxA(HWND /*owner*/, const char* text, const char* caption, UINT type) {
  return Host().MessageBox(text, caption ? caption : "", type);
}
