/*
 * Repeats write or pwrite until the buffer is used up, advancing by what each call took: 600 KiB
 * goes out as 256, 256 and 88 when no call falls short.
 */
#include "platform/WriteAll.h"

#include <unistd.h>

#include <cerrno>

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size < kIoPieceBytes ? size : kIoPieceBytes);
    if (n < 0 && errno == EINTR) continue;
    // A write of nothing sets no errno, and callers that return errno would pass on a stale value,
    // perhaps 0.
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, bytes, size < kIoPieceBytes ? size : kIoPieceBytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}
