// A file descriptor closed when its owner goes, for a reader that does not care whether close
// fails (a writer checks close itself).
#pragma once

#include <unistd.h>

class COwnedFd {
 public:
  explicit COwnedFd(int fd) : m_fd(fd) {}
  ~COwnedFd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  COwnedFd(const COwnedFd&) = delete;
  COwnedFd& operator=(const COwnedFd&) = delete;
  int Get() const { return m_fd; }

 private:
  int m_fd;
};
