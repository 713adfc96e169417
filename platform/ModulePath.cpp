/*
 * Finds the executable through /proc/self/exe unless an override is set; the mutex guards that
 * override.
 */
#include "platform/ModulePath.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {
std::mutex g_mutex;
std::string g_override;
}  // namespace

void SetModuleFilePathForTesting(std::string path) {
  std::lock_guard lock(g_mutex);
  g_override = std::move(path);
}

std::string GetModuleFilePath() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_override.empty()) return g_override;
  }
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // readlink cuts a long path without saying so, so a full buffer may hold only part: 4096 bytes
    // back means another try with 8192.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

DWORD GetModuleFileNameA(HMODULE /*module*/, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  const std::string path = GetModuleFilePath();
  // One byte is kept for the terminator: a 20-byte path with size 10 copies 9 bytes and returns 9.
  const size_t n = path.size() < size - 1 ? path.size() : size - 1;
  std::memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}
