// ImageTranscode: BMP to JPEG 2000 and back.
#include "Velquin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "BmpFile.h"
#include "BmpPlanes.h"
#include "J2kCodec.h"
#include "OutputFile.h"

namespace velquin {

namespace {

constexpr int kMaxRatio = 300;

bool LowerCaseEquals(const std::string& text, const char* lower) {
  std::size_t i = 0;
  for (; i < text.size() && lower[i] != '\0'; ++i) {
    char ch = text[i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != lower[i]) return false;
  }
  return i == text.size() && lower[i] == '\0';
}

bool NamesDescriptor(const std::string& path);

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
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string extension = path.substr(dot + 1);
  if (LowerCaseEquals(extension, "jp2")) {
    form = J2kForm::Jp2File;
    return true;
  }
  if (LowerCaseEquals(extension, "jpc") || LowerCaseEquals(extension, "j2k") || LowerCaseEquals(extension, "j2c")) {
    form = J2kForm::CodeStream;
    return true;
  }
  return false;
}

// A path that names an open descriptor (/proc/self/fd/N, /dev/fd/N: a caller's memory file, a
// pipe) has no folder to write a temporary file in and rename from; it is written in place.
bool NamesDescriptor(const std::string& path) {
  for (const char* prefix : {"/proc/self/fd/", "/dev/fd/"}) {
    const std::string p = prefix;
    if (path.size() > p.size() && path.compare(0, p.size(), p) == 0 &&
        path.find_first_not_of("0123456789", p.size()) == std::string::npos) {
      return true;
    }
  }
  return false;
}

bool WriteInPlace(const std::string& path, const std::string& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  const char* bytes = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && left == 0;
}

bool Decode(const std::string& input, const std::string& output) {
  Raster raster;
  if (!DecodeJpeg2000(input, raster)) return false;
  const std::string bmp = BuildBmp(raster);
  if (bmp.empty()) return false;
  if (NamesDescriptor(output)) return WriteInPlace(output, bmp);
  OutputFile out;
  return out.Open(output) && out.Write(bmp.data(), bmp.size()) && out.Commit();
}

bool Encode(const std::string& input, const std::string& output, int ratio) {
  J2kForm form;
  if (!FormFromExtension(output, form)) return false;
  ImagePtr image = ReadBmpPlanes(input);
  return image && EncodeJpeg2000(std::move(image), form, ratio, output);
}

}  // namespace

}  // namespace velquin

extern "C" int ImageTranscode(const char* inputPath, const char* outputPath, int ratio) {
  if (!inputPath || !outputPath || *inputPath == '\0' || *outputPath == '\0') return 0;
  if (ratio < 0 || ratio > velquin::kMaxRatio) return 0;
  try {
    if (ratio == 0) return velquin::Decode(inputPath, outputPath) ? 1 : 0;
    return velquin::Encode(inputPath, outputPath, ratio) ? 1 : 0;
  } catch (...) {
    return 0;  // a picture too large for the memory at hand; nothing may cross the C interface
  }
}
