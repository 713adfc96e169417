#include "platform/SaveTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/PathParts.h"

namespace {

// As the kernel does (MAXSYMLINKS): past this many links a name is taken to loop.
constexpr int kMaxLinks = 40;

}  // namespace

bool NamesDescriptor(const std::string& path) {
  for (const std::string prefix : {"/proc/self/fd/", "/dev/fd/"}) {
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
        path.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
      return true;
    }
  }
  return false;
}

int ResolveSaveTarget(const std::string& named, SaveTarget& target) {
  if (NamesDescriptor(named)) {
    if (::access(named.c_str(), W_OK) != 0) return errno;
    target = {SaveTarget::Kind::inPlace, named, 0, {}};
    return 0;
  }
  std::string current = named;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (::stat(current.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return EISDIR;
      if (::access(current.c_str(), W_OK) != 0) return errno;
      if (!S_ISREG(st.st_mode)) {
        // Replacing a device or a FIFO by a file would destroy what the name stood for.
        target = {SaveTarget::Kind::inPlace, current, 0, st};
        return 0;
      }
      // The rename must replace the link's destination, so that the link survives.
      std::string resolved = current;
      if (char* real = ::realpath(current.c_str(), nullptr)) {
        resolved = real;
        std::free(real);
      }
      target = {SaveTarget::Kind::replace, resolved, static_cast<mode_t>(st.st_mode & 07777), st};
      return 0;
    }
    if (errno != ENOENT) return errno;  // ELOOP, ENOTDIR, EACCES on the way, ...
    // Nothing at the end: a dangling link names the file to create, as open(O_CREAT) would.
    struct stat lst {};
    if (::lstat(current.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) {
      target = {SaveTarget::Kind::create, current, 0, {}};
      return 0;
    }
    char destination[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), destination, sizeof destination);
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) >= sizeof destination) return ENAMETOOLONG;
    const std::string next(destination, static_cast<std::size_t>(n));
    current = !next.empty() && next[0] == '/' ? next : FolderPartOf(current) + next;
  }
  return ELOOP;
}
