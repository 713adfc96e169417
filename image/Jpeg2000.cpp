// JPEG 2000 load and save: the transcoder turns the file into a temporary BMP that LoadBmp
// reads, or turns the temporary BMP that SaveBmp writes into the file.
//
// The temporary BMP is not the shared m_strTempPath but a file of this call's own. It is an
// anonymous memory file handed to the transcoder as /proc/self/fd/N: nothing touches the disk,
// and nothing can be left behind, whatever ends the process. Where no memory file can be made,
// it is a file created exclusively (never opened through a name or link that already exists),
// so that copies of the program started from one folder don't meet, and an installed program
// whose folder is read-only still works: the program's folder is tried first, then the user's
// temporary folder. That file is removed when the operation ends, whether it succeeded or not.
#include "image/Jpeg2000.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "image/DibImage.h"
#include "platform/File.h"
#include "platform/PathParts.h"
#include "platform/SaveRoads.h"
#include "platform/TempFileRegistry.h"
#include "platform/WriteAll.h"
#include "velquin/Velquin.h"

namespace {

// Null: Velquin itself, with its reasons; else a test's transcoder, which answers only 1 or 0.
std::atomic<ImageTranscodeFunction> g_transcode{nullptr};
std::atomic<bool> g_memoryTemporary{true};

// The user's temporary folder, with its trailing separator.
std::string UserTempFolder() {
  std::string folder = saveroads::TempFolder();
  if (folder.back() != '/') folder += '/';
  return folder;
}

class TemporaryBmp {
 public:
  TemporaryBmp() = default;
  ~TemporaryBmp() {
    if (m_memoryFd >= 0) ::close(m_memoryFd);
    if (!m_path.empty() && m_memoryFd < 0) ::unlink(m_path.c_str());
    tempfiles::Unregister(m_slot);
  }
  TemporaryBmp(const TemporaryBmp&) = delete;
  TemporaryBmp& operator=(const TemporaryBmp&) = delete;

  // An empty memory file, else an empty file of a fresh name in programFolder, or in the user's
  // temporary folder when the program's can't take it.
  bool Create(const std::string& programFolder) {
    return CreateInMemory() || CreateIn(programFolder) || CreateIn(UserTempFolder());
  }
  const char* Path() const { return m_path.c_str(); }
  // The memory file's descriptor; -1 for a named file.
  int MemoryFd() const { return m_memoryFd; }

 private:
  bool CreateInMemory() {
    if (!g_memoryTemporary.load()) return false;
    const int fd = ::memfd_create("lumatra-tmp.bmp", MFD_CLOEXEC);
    if (fd < 0) return false;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    // Without /proc mounted the name leads nowhere.
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
      ::close(fd);
      return false;
    }
    m_memoryFd = fd;
    m_path = std::move(path);
    return true;
  }

  bool CreateIn(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
      char name[64];
      std::snprintf(name, sizeof name, "tmp-%ld-%u-%08x%08x.bmp", static_cast<long>(getpid()), counter.fetch_add(1),
                    random(), random());
      std::string path = folder + name;
      // Known to the interrupt handler before it exists, so that no moment leaves it behind.
      const int slot = tempfiles::Register(path.c_str());
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::close(fd);
        m_path = std::move(path);
        m_slot = slot;
        return true;
      }
      const int e = errno;
      tempfiles::Unregister(slot);
      if (e != EEXIST) return false;  // read-only, missing, not a folder, ...
    }
    return false;
  }

  int m_memoryFd = -1;
  int m_slot = -1;  // the named file's place in the interrupt registry
  std::string m_path;
};

// One run of the transcoder: Velquin's reason, or a test transcoder's plain failure.
VelquinResult Transcode(const char* input, const char* output, int ratio, int threads) {
  VelquinResult result{};
  if (const ImageTranscodeFunction seam = g_transcode.load()) {
    result.reason = seam(input, output, ratio) == 1 ? VELQUIN_OK : VELQUIN_CANNOT_WRITE;
    return result;
  }
  VelquinTranscode(input, output, ratio, threads, &result);
  return result;
}

// The temporary BMP could not be made or written: the system's reason.
Jpeg2000Outcome TemporaryFailed(int osError) {
  Jpeg2000Outcome outcome;
  outcome.osError = osError;
  outcome.outputFailed = true;
  outcome.reason = osError ? FileErrorText(osError).str() : std::string("the temporary BMP file could not be made");
  return outcome;
}

// Whether the transcoder takes a picture of this size and depth: refused here before a
// temporary BMP is made for it.
bool TranscoderTakes(const BITMAPINFOHEADER& header) {
  if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN) return false;
  const auto height =
      static_cast<std::uint64_t>(header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight);
  return VelquinDimensionsAllowed(static_cast<unsigned long long>(header.biWidth), height) == 1;
}

}  // namespace

void SetMemoryTemporaryForTesting(bool enabled) { g_memoryTemporary.store(enabled); }

ImageTranscodeFunction SetImageTranscodeForTesting(ImageTranscodeFunction function) {
  ImageTranscodeFunction previous = g_transcode.exchange(function);
  return previous ? previous : &ImageTranscode;
}

void SetJpeg2000DecodeInBands(bool enabled) { VelquinDecodeInBands(enabled ? 1 : 0); }

Jpeg2000Outcome DecodeJpeg2000File(const char* path, const char* bmpPath, int threads) {
  Jpeg2000Outcome outcome;
  if (!path || !bmpPath) return outcome;
  const VelquinResult result = Transcode(path, bmpPath, 0, threads);
  outcome.ok = result.reason == VELQUIN_OK;
  if (!outcome.ok) {
    outcome.osError = result.osError;
    outcome.reason = result.text;
  }
  return outcome;
}

Jpeg2000Outcome LoadJpeg2000File(CDibImage& image, const char* path, int threads) {
  Jpeg2000Outcome outcome;
  if (!path) return outcome;
  TemporaryBmp temp;
  if (!temp.Create(FolderPartOfMbs(image.m_strTempPath.str()))) return TemporaryFailed(errno);
  // Paths go to the transcoder in full, whatever their length.
  const VelquinResult result = Transcode(path, temp.Path(), 0, threads);
  if (result.reason != VELQUIN_OK) {
    // The file's own reason where it could not be read; else it is no JPEG 2000 file for us.
    outcome.osError = result.reason == VELQUIN_CANNOT_READ ? result.osError : 0;
    outcome.reason = outcome.osError ? FileErrorText(outcome.osError).str() : std::string();
    return outcome;
  }
  outcome.ok = image.LoadBmp(temp.Path()) == TRUE;
  return outcome;
}

Jpeg2000Outcome SaveJpeg2000File(CDibImage& image, const char* path, int ratio, int threads) {
  Jpeg2000Outcome outcome;
  if (!path || !image.m_pDib) return outcome;  // nothing held: no file, no transcoder
  if (!TranscoderTakes(*image.m_pInfo)) {
    outcome.pixelLimit = true;
    outcome.reason = "the picture has more pixels than the JPEG 2000 transcoder takes (65535 a side, 268435456 in all)";
    return outcome;
  }
  TemporaryBmp temp;
  if (!temp.Create(FolderPartOfMbs(image.m_strTempPath.str()))) return TemporaryFailed(errno);
  if (temp.MemoryFd() >= 0) {
    // The memory file has no folder to write beside it in: the BMP goes straight in, as SaveBmp
    // composes it.
    const BITMAPFILEHEADER header = image.BmpFileHeader();
    if (!WriteAll(temp.MemoryFd(), &header, sizeof header) ||
        !WriteAll(temp.MemoryFd(), image.m_pDib, image.m_dwDibSize)) {
      return TemporaryFailed(errno);
    }
  } else if (!image.SaveBmp(temp.Path())) {
    return TemporaryFailed(GetLastFileFailure().osError);
  }
  return EncodeJpeg2000File(temp.Path(), path, ratio, threads);
}

Jpeg2000Outcome EncodeJpeg2000File(const char* bmpPath, const char* path, int ratio, int threads) {
  Jpeg2000Outcome outcome;
  if (!bmpPath || !path) return outcome;
  const VelquinResult result = Transcode(bmpPath, path, ratio, threads);
  outcome.ok = result.reason == VELQUIN_OK;
  if (!outcome.ok) {
    outcome.osError = result.osError;
    outcome.outputFailed = result.reason == VELQUIN_CANNOT_WRITE || result.reason == VELQUIN_NO_SPACE ||
                           result.reason == VELQUIN_FILE_SIZE_LIMIT;
    outcome.pixelLimit = result.reason == VELQUIN_PIXEL_LIMIT;
    outcome.reason = result.text[0] ? result.text : "the JPEG 2000 transcoder could not write it";
  }
  return outcome;
}

BOOL CDibImage::LoadJpeg2000(const char* path, Jpeg2000Outcome* outcome, int threads) {
  Jpeg2000Outcome result = LoadJpeg2000File(*this, path, threads);
  const BOOL ok = result.ok ? TRUE : FALSE;
  if (outcome) *outcome = std::move(result);
  return ok;
}

BOOL CDibImage::SaveJpeg2000(const char* path, int ratio, Jpeg2000Outcome* outcome, int threads) {
  Jpeg2000Outcome result = SaveJpeg2000File(*this, path, ratio, threads);
  const BOOL ok = result.ok ? TRUE : FALSE;
  if (outcome) *outcome = std::move(result);
  return ok;
}

BOOL CDibImage::LoadJpeg2000(const char* path) { return LoadJpeg2000(path, nullptr, 0); }
BOOL CDibImage::SaveJpeg2000(const char* path, int ratio) { return SaveJpeg2000(path, ratio, nullptr, 0); }
