// ImageTranscode: BMP to JPEG 2000 and back.
#include "Velquin.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "BmpFile.h"
#include "BmpPlanes.h"
#include "Failure.h"
#include "J2kCodec.h"
#include "OutputFile.h"
#include "platform/PathParts.h"
#include "platform/SaveTarget.h"
#include "platform/WriteAll.h"

namespace velquin {

namespace {

constexpr int kMaxRatio = 300;

// The name of the file a descriptor's name stands for ("/memfd:NAME (deleted)" for a memory
// file), whose extension then says the form.
std::string DescriptorTarget(const std::string& path) {
  char target[4096];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  if (n <= 0) return path;
  std::string name(target, static_cast<std::size_t>(n));
  const std::string deleted = " (deleted)";
  if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0) {
    name.erase(name.size() - deleted.size());
  }
  return name;
}

// The form to write comes from the output's extension alone (for a descriptor's name, that of
// the file it stands for).
bool FormFromExtension(const std::string& named, J2kForm& form) {
  const std::string path = NamesDescriptor(named) ? DescriptorTarget(named) : named;
  const std::string extension = ExtensionOf(path);
  if (ExtensionsMatch(extension, "jp2")) {
    form = J2kForm::Jp2File;
    return true;
  }
  if (ExtensionsMatch(extension, "jpc") || ExtensionsMatch(extension, "j2k") || ExtensionsMatch(extension, "j2c")) {
    form = J2kForm::CodeStream;
    return true;
  }
  return false;
}

// A path that names an open descriptor (NamesDescriptor: a caller's memory file, a pipe) has no
// folder to write a temporary file in and rename from; it is written in place.
bool WriteInPlace(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    FailWrite(errno);
    return false;
  }
  bool ok = WriteAll(fd, data, size);
  if (!ok) FailWrite(errno);
  if (::close(fd) != 0) {
    FailWrite(errno);
    ok = false;
  }
  return ok;
}

// A memory file (memfd) named by its descriptor, as the image layer hands over its temporary BMP.
bool NamesMemoryFile(const std::string& path) {
  return NamesDescriptor(path) && DescriptorTarget(path).compare(0, 7, "/memfd:") == 0;
}

// A memory file given the decoded BMP's size and mapped, so that the converting threads write the
// file itself instead of a block that is then copied in. A memory file takes no disk space, so no
// write into the mapping can fail for want of it. Where the file cannot be sized or mapped (a
// sealed one), nothing is mapped and the caller writes it as any other.
class MappedMemoryFile {
 public:
  MappedMemoryFile() = default;
  ~MappedMemoryFile() { Close(); }
  MappedMemoryFile(const MappedMemoryFile&) = delete;
  MappedMemoryFile& operator=(const MappedMemoryFile&) = delete;

  std::uint8_t* Map(const std::string& path, std::size_t size) {
    m_fd = ::open(path.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    if (m_fd < 0) return nullptr;
    if (::ftruncate(m_fd, static_cast<off_t>(size)) == 0) {
      void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
      if (at != MAP_FAILED) {
        m_data = static_cast<std::uint8_t*>(at);
        m_size = size;
        return m_data;
      }
    }
    Close();
    return nullptr;
  }
  bool Mapped() const { return m_data != nullptr; }
  // Unmaps and closes; false (the reason recorded) where the file could not be closed.
  bool Close() {
    if (m_data) ::munmap(m_data, m_size);
    m_data = nullptr;
    if (m_fd < 0) return true;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) == 0) return true;
    FailWrite(errno);
    return false;
  }

 private:
  int m_fd = -1;
  std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
};

bool DecodeIntoMemoryFile(const std::string& input, const std::string& output) {
  MappedMemoryFile mapped;
  BmpBytes bmp;
  const BmpPlace inBlock = PlaceInBlock(bmp);
  const BmpPlace place = [&](std::size_t size) -> std::uint8_t* {
    if (std::uint8_t* at = mapped.Map(output, size)) return at;
    return inBlock(size);
  };
  if (!DecodeJpeg2000(input, place)) return false;
  if (mapped.Mapped()) return mapped.Close();
  return WriteInPlace(output, bmp.data.get(), bmp.size);
}

// A regular file named by its descriptor (a caller's new file, not yet in its place): each band's
// rows are written at their place as soon as they are converted, beside the decoding of the others.
// Anything else named by a descriptor (a pipe, a device) is written from its start, once, at the end.
bool DecodeIntoDescriptor(const std::string& input, const std::string& output) {
  const int fd = ::open(output.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    FailWrite(errno);
    return false;
  }
  struct stat st {};
  const bool positional = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  BmpBytes bmp;
  const BmpPlace place = PlaceInBlock(bmp);
  // A band's failed write fails the band, whose decode is then done again whole on this thread,
  // where the write's failure is recorded.
  const BmpWriter writer = [fd](std::uint64_t offset, const std::uint8_t* data, std::size_t bytes) {
    if (WriteAllAt(fd, data, bytes, offset)) return true;
    FailWrite(errno);
    return false;
  };
  bool ok = positional ? DecodeJpeg2000(input, place, writer) : DecodeJpeg2000(input, place);
  if (ok && !positional) {
    ok = WriteAll(fd, bmp.data.get(), bmp.size);
    if (!ok) FailWrite(errno);
  }
  if (::close(fd) != 0 && ok) {
    FailWrite(errno);
    ok = false;
  }
  return ok;
}

bool Decode(const std::string& input, const std::string& output) {
  if (NamesMemoryFile(output)) return DecodeIntoMemoryFile(input, output);
  if (NamesDescriptor(output)) return DecodeIntoDescriptor(input, output);
  BmpBytes bmp;
  if (!DecodeJpeg2000(input, bmp)) return false;
  OutputFile out;
  errno = 0;
  if (out.Open(output) && out.Write(bmp.data.get(), bmp.size) && out.Commit()) return true;
  FailWrite(errno);
  return false;
}

bool Encode(const std::string& input, const std::string& output, int ratio) {
  J2kForm form;
  if (!FormFromExtension(output, form)) {
    Fail(VELQUIN_BAD_REQUEST);
    return false;
  }
  std::vector<ImagePtr> stripes = ReadBmpStripes(input, ratio, 0);
  return !stripes.empty() && EncodeJpeg2000(std::move(stripes), form, ratio, output);
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.')) text.pop_back();
  const std::size_t line = text.find('\n');
  return line == std::string::npos ? text : text.substr(0, line);
}

// The failure in words, as it completes "Can not save NAME: ...".
std::string ReasonText(const Failure& failure) {
  const std::string system = failure.osError ? std::strerror(failure.osError) : std::string();
  switch (failure.reason) {
    case VELQUIN_OK:
      return {};
    case VELQUIN_BAD_REQUEST:
      return "the JPEG 2000 transcoder was given no file name or setting it takes";
    case VELQUIN_CANNOT_READ:
      return "the JPEG 2000 transcoder cannot read its input" + (system.empty() ? "" : ": " + system);
    case VELQUIN_NOT_BMP:
      return "the JPEG 2000 transcoder cannot read the BMP it was given";
    case VELQUIN_NOT_JPEG2000:
      return "it is not a JPEG 2000 file";
    case VELQUIN_SIZE_LIMIT:
      return "the picture is larger than the JPEG 2000 transcoder takes";
    case VELQUIN_PIXEL_LIMIT:
      return "the picture has more pixels than the JPEG 2000 transcoder takes (65535 a side, 268435456 in all)";
    case VELQUIN_OPENJPEG: {
      const std::string detail = Trimmed(failure.detail);
      return detail.empty() ? "OpenJPEG failed" : "OpenJPEG failed: " + detail;
    }
    case VELQUIN_CANNOT_WRITE:
      return "the JPEG 2000 transcoder cannot write its output" + (system.empty() ? "" : ": " + system);
    case VELQUIN_NO_SPACE:
      return "no space is left on the device";
    case VELQUIN_FILE_SIZE_LIMIT:
      return "the file would be larger than the file size limit allows";
    case VELQUIN_NO_MEMORY:
      return "not enough memory";
  }
  return "the JPEG 2000 transcoder failed";
}

// Runs one conversion; a failure is raised where it happens.
void Run(const char* inputPath, const char* outputPath, int ratio) {
  if (!inputPath || !outputPath || *inputPath == '\0' || *outputPath == '\0' || ratio < 0 || ratio > kMaxRatio) {
    Fail(VELQUIN_BAD_REQUEST);
    return;
  }
  try {
    const bool done = ratio == 0 ? Decode(inputPath, outputPath) : Encode(inputPath, outputPath, ratio);
    // A refusal inside OpenJPEG's part of the work that raised nothing more precise.
    if (!done) Fail(VELQUIN_OPENJPEG);
  } catch (...) {
    Fail(VELQUIN_NO_MEMORY);  // a picture too large for the memory at hand; nothing may cross the C interface
  }
}

}  // namespace

}  // namespace velquin

extern "C" int VelquinTranscode(const char* inputPath, const char* outputPath, int ratio, int threads,
                                VelquinResult* result) {
  velquin::BeginCall(threads);
  velquin::Run(inputPath, outputPath, ratio);
  const velquin::Failure failure = velquin::TakeFailure();
  if (result) {
    *result = VelquinResult{};
    result->reason = failure.reason;
    result->osError = failure.osError;
    std::snprintf(result->text, sizeof result->text, "%s", velquin::ReasonText(failure).c_str());
  }
  return failure.reason;
}

extern "C" int ImageTranscode(const char* inputPath, const char* outputPath, int ratio) {
  return VelquinTranscode(inputPath, outputPath, ratio, 0, nullptr) == VELQUIN_OK ? 1 : 0;
}

extern "C" void VelquinDecodeInBands(int enabled) { velquin::SetBandDecoding(enabled != 0); }

extern "C" int VelquinDimensionsAllowed(unsigned long long width, unsigned long long height) {
  return velquin::DimensionsAllowed(width, height) ? 1 : 0;
}
