// JPEG 2000 load and save: the transcoder turns the file into a temporary BMP that LoadBmp
// reads, or turns the temporary BMP that SaveBmp writes into the file.
//
// The temporary BMP is not the shared m_strTempPath but a file of this call's own, created
// exclusively (never opened through a name or link that already exists), so that copies of the
// program started from one folder don't meet, and an installed program whose folder is
// read-only still works: the program's folder is tried first, then the user's temporary folder.
// It is removed when the operation ends, whether it succeeded or not.
#include "image/Jpeg2000.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "image/DibImage.h"
#include "platform/Mbs.h"
#include "velquin/Velquin.h"

namespace {

std::atomic<ImageTranscodeFunction> g_transcode{&ImageTranscode};

// The folder m_strTempPath names (with its trailing separator), found as the constructor
// found it: the last separator, stepping over multibyte characters.
std::string FolderOf(const CString& tempPath) {
  const std::string& path = tempPath.str();
  const auto* text = reinterpret_cast<const unsigned char*>(path.c_str());
  const unsigned char* slash = _mbsrchr(text, '/');
  return slash ? path.substr(0, static_cast<std::size_t>(slash - text) + 1) : std::string();
}

std::string UserTempFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string folder = env && *env ? env : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

class TemporaryBmp {
 public:
  TemporaryBmp() = default;
  ~TemporaryBmp() {
    if (!m_path.empty()) ::unlink(m_path.c_str());
  }
  TemporaryBmp(const TemporaryBmp&) = delete;
  TemporaryBmp& operator=(const TemporaryBmp&) = delete;

  // Creates an empty file of a fresh name in programFolder, or in the user's temporary folder
  // when the program's can't take it.
  bool Create(const std::string& programFolder) { return CreateIn(programFolder) || CreateIn(UserTempFolder()); }
  const char* Path() const { return m_path.c_str(); }

 private:
  bool CreateIn(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
      char name[64];
      std::snprintf(name, sizeof name, "tmp-%ld-%u-%08x%08x.bmp", static_cast<long>(getpid()), counter.fetch_add(1),
                    random(), random());
      std::string path = folder + name;
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::close(fd);
        m_path = std::move(path);
        return true;
      }
      if (errno != EEXIST) return false;  // read-only, missing, not a folder, ...
    }
    return false;
  }

  std::string m_path;
};

}  // namespace

ImageTranscodeFunction SetImageTranscodeForTesting(ImageTranscodeFunction function) {
  return g_transcode.exchange(function ? function : &ImageTranscode);
}

BOOL CDibImage::LoadJpeg2000(const char* path) {
  if (!path) return FALSE;
  TemporaryBmp temp;
  if (!temp.Create(FolderOf(m_strTempPath))) return FALSE;
  // Paths go to the transcoder in full, whatever their length.
  if (g_transcode.load()(path, temp.Path(), 0) != 1) return FALSE;
  return LoadBmp(temp.Path());
}

BOOL CDibImage::SaveJpeg2000(const char* path, int ratio) {
  if (!path || !m_pDib) return FALSE;  // nothing held: no file, no transcoder
  TemporaryBmp temp;
  if (!temp.Create(FolderOf(m_strTempPath))) return FALSE;
  if (!SaveBmp(temp.Path())) return FALSE;
  return g_transcode.load()(temp.Path(), path, ratio) == 1 ? TRUE : FALSE;
}
