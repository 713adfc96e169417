/*
 * Gives fuzz targets a host that never waits for a user, files on disk for path-based readers, and
 * two checks on raw bytes. The first call that needs the scratch folder creates it and registers
 * its removal at exit; staging and unstaging then build their paths from that one name. Failures
 * in setup or staging print the system error and abort.
 */
#include "FuzzSupport.h"

#include <fcntl.h>
#include <sanitizer/asan_interface.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "codec/Markers.h"
#include "platform/WriteAll.h"

namespace fuzzing {
namespace {

class CQuietHost : public CHost {
 public:
  int MessageBox(const char*, const char*, UINT) override { return IDOK; }
  INT_PTR DoModalFileDialog(CFileDialog&) override { return IDCANCEL; }
  INT_PTR DoModalDialog(CDialog&) override { return IDCANCEL; }
};

std::string MakeScratchDir() {
  // /dev/shm keeps the per-input file writes off the disk.
  std::string base = "/dev/shm";
  if (access(base.c_str(), W_OK) != 0) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp && *tmp ? tmp : "/tmp";
  }
  std::string pattern = base + "/lumatra-fuzz-XXXXXX";
  // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  return std::string(buffer.data()) + "/";
}

void RemoveScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing inside an exit handler.
  std::filesystem::remove_all(ScratchDir(), ignored);
}

}  // namespace

void InstallQuietHost() {
  static CQuietHost host;
  // The static initialiser runs InstallHost on the first call only; the comma expression supplies
  // its value.
  static const bool installed = (InstallHost(&host), true);
  (void)installed;
}

const std::string& ScratchDir() {
  // Never destroyed, so the exit handler that removes the folder can still read its name.
  static const std::string* dir = [] {
    auto* made = new std::string(MakeScratchDir());
    std::atexit(RemoveScratchDir);
    return made;
  }();
  return *dir;
}

std::string StageFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchDir() + name;
  // O_TRUNC keeps the tail of a longer earlier input out of a shorter one staged under the same
  // name.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  if (!WriteAll(fd, data, size)) {
    std::perror(path.c_str());
    std::abort();
  }
  ::close(fd);
  return path;
}

void Unstage(const std::string& name) { ::unlink((ScratchDir() + name).c_str()); }

void CheckReadable(const void* data, std::size_t size) {
  if (size == 0) return;
  // The ASan call returns the first poisoned address, or null when there is none.
  if (!data || __asan_region_is_poisoned(const_cast<void*>(data), size)) std::abort();
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> JpegFrameSizes(const std::uint8_t* data, std::size_t size) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  // Marker, Lf, P, Y, X (T.81 B.2.2).
  for (std::size_t i = 0; i + 9 <= size; ++i) {
    const std::uint8_t marker = data[i + 1];
    if (data[i] != orvo::marker::kPrefix || !orvo::marker::IsSof(marker)) continue;
    // Big-endian, height first: bytes 01 00 02 80 give height 256 and width 640.
    const std::uint32_t height = (data[i + 5] << 8) | data[i + 6];
    const std::uint32_t width = (data[i + 7] << 8) | data[i + 8];
    sizes.emplace_back(width, height);
  }
  return sizes;
}

}  // namespace fuzzing
