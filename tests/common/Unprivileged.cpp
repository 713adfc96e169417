/*
 * Runs a test body in a forked child and carries its string back through a pipe, and opens folders
 * so that such a child can reach them.
 */
#include "common/Unprivileged.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/WriteAll.h"

namespace unprivileged {

std::string Run(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // Groups go first: once setuid has given up root, the other two calls would be refused.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kUser) != 0)) {
      ::_exit(100);
    }
    const std::string result = body();
    WriteAll(fds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return "no child";
  }
  std::string result;
  char buffer[4096];
  ssize_t n;
  // Reads to the end before waiting; a child with more output than the pipe holds would otherwise
  // block forever.
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) result.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 100) return "could not drop privileges";
  if (WIFSIGNALED(status)) return "the child died of signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
  return result;
}

void OpenWayTo(const std::string& path) {
  std::string at = path;
  while (!at.empty() && at != "/") {
    struct stat st {};
    // Only folders lacking a search bit change; 07777 keeps special bits such as sticky.
    if (::stat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0111) != 0111) {
      ::chmod(at.c_str(), (st.st_mode & 07777) | 0111);
    }
    const auto slash = at.rfind('/');
    if (slash == std::string::npos) break;
    at = at.substr(0, slash);
  }
}

}  // namespace unprivileged
