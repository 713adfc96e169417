/*
 * Moves a file's metadata and bytes from one descriptor to another and hands failures up as errno
 * values. For a rename, TakeOver prepares the new file before it takes the old name, and
 * SyncFolderOf follows the rename. For a rewrite, the output is gathered in the descriptor from
 * StagingFile, then Rewrite empties the target and fills it through CopyAll. Nothing is kept
 * between calls, and descriptors passed in stay open for the caller.
 */
#include "platform/SaveRoads.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/PathParts.h"
#include "platform/TempFileRegistry.h"
#include "platform/WriteAll.h"

namespace saveroads {

namespace {

// The names list*xattr gives, split at their NULs; false with errno on a failure.
template <typename List>
bool Names(List list, std::vector<std::string>& names) {
  names.clear();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = list(nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without attributes has none
    // The spare byte stays zero, so the last name is always terminated.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
    const ssize_t got = list(buffer.data(), buffer.size() - 1);
    if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (got < 0) return false;
    // For user.a and user.bc the list is 15 bytes long, and `at` goes 0, 7, 15.
    for (ssize_t at = 0; at < got;) {
      const std::string name(buffer.data() + at);
      at += static_cast<ssize_t>(name.size()) + 1;
      if (!name.empty()) names.push_back(name);
    }
    return true;
  }
  errno = ERANGE;
  return false;
}

// Another process may change the attribute between the two calls: a longer value (ERANGE) starts
// over, a shorter one is cut to the bytes read.
bool Value(const std::string& path, const std::string& name, std::vector<char>& value) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    value.resize(static_cast<std::size_t>(got));
    return true;
  }
  errno = ERANGE;
  return false;
}

// The target's attributes onto fd, and none that fd has of its own (a folder's default ACL).
int CopyAttributes(int fd, const std::string& target) {
  std::vector<std::string> wanted, present;
  if (!Names([&](char* b, std::size_t n) { return ::listxattr(target.c_str(), b, n); }, wanted)) return errno;
  if (!Names([&](char* b, std::size_t n) { return ::flistxattr(fd, b, n); }, present)) return errno;
  for (const std::string& name : present) {
    bool kept = false;
    for (const std::string& w : wanted) kept = kept || w == name;
    if (!kept && ::fremovexattr(fd, name.c_str()) != 0) return errno;
  }
  std::vector<char> value;
  for (const std::string& name : wanted) {
    if (!Value(target, name, value)) return errno;
    // Flags 0 creates the attribute or replaces one that fd already has.
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return errno;
  }
  return 0;
}

}  // namespace

// An empty TMPDIR counts as unset; names built on it would otherwise land in the root folder.
std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

int TakeOver(int fd, const std::string& target, const struct stat& st) {
  if (st.st_nlink > 1) return EMLINK;
  struct stat fresh {};
  if (::fstat(fd, &fresh) != 0) return errno;
  // The owner first: a change of owner clears set-user-ID bits that the mode then restores.
  if ((fresh.st_uid != st.st_uid || fresh.st_gid != st.st_gid) && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    return errno;
  }
  if (int e = CopyAttributes(fd, target)) return e;
  // Last, because setting an access ACL can change the permission bits too. The mask drops the
  // file type: 0100644 becomes 0644.
  return ::fchmod(fd, st.st_mode & 07777) != 0 ? errno : 0;
}

bool FolderRefuses(int osError) { return osError == EACCES || osError == EPERM; }

int StagingFile() {
  int fd = ::memfd_create("lumatra-save", MFD_CLOEXEC);
  if (fd >= 0) return fd;
  const std::string folder = TempFolder();
  fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/.lumatra-save-XXXXXX";
  // mkostemp writes the real name over the six X's, so `name` is what gets registered and
  // unlinked.
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) {
    // Named for a moment only; the interrupt handler knows it meanwhile.
    const int slot = tempfiles::Register(name.c_str());
    ::unlink(name.c_str());
    // Only after the unlink, or an interrupt in between would leave the name behind.
    tempfiles::Unregister(slot);
  }
  return fd;
}

int CopyAll(int from, int to, bool* readFailed) {
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n == 0) return 0;
    if (n < 0 && errno == EINTR) continue;
    // Set before the write, so a failed WriteAll reports false; an empty source leaves it
    // untouched.
    if (readFailed) *readFailed = n < 0;
    if (n < 0) return errno;
    if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(n))) return errno;
  }
}

int Rewrite(int targetFd, int stagedFd) {
  // Before the truncation, so a staging file that cannot be rewound costs the target nothing.
  if (::lseek(stagedFd, 0, SEEK_SET) != 0) return errno;
  tempfiles::DeferInterrupts held;
  if (::ftruncate(targetFd, 0) != 0) return errno;
  // ftruncate leaves the position where it was; writing from there would start the file with a
  // hole.
  if (::lseek(targetFd, 0, SEEK_SET) != 0) return errno;
  if (int e = CopyAll(stagedFd, targetFd)) return e;
  // Some file systems cannot sync; nothing is lost by going on there.
  return ::fsync(targetFd) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
}

int SyncFolderOf(const std::string& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // Kept before close, which may change errno.
  const int e = ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
  ::close(fd);
  return e;
}

}  // namespace saveroads
