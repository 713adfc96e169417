// ImageTranscode decoding arbitrary bytes as JPEG 2000. A success must leave a BMP that the
// image holder accepts; a failure must leave no output and no temporary file behind.
#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "image/DibImage.h"
#include "velquin/Velquin.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Only the staged input may remain in the scratch folder between runs.
void CheckNothingLeft(const std::string& keep) {
  DIR* dir = ::opendir(fuzzing::ScratchDir().c_str());
  if (!dir) std::abort();
  while (const dirent* entry = ::readdir(dir)) {
    if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
    if (keep != entry->d_name) std::abort();
  }
  ::closedir(dir);
}

std::uint32_t Be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Pictures the transcoder accepts but that take OpenJPEG long to decode are left to the tests;
// the size is read from the first SIZ segment (ITU-T T.800 A.5.1) wherever it stands.
constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 18;

bool TooCostly(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kSiz[] = {0xFF, 0x51};
  // Marker, Lsiz, Rsiz, then the four 32-bit sizes read here.
  for (std::size_t i = 0; i + 2 + 2 + 2 + 16 <= size; ++i) {
    if (data[i] != kSiz[0] || data[i + 1] != kSiz[1]) continue;
    const std::uint8_t* p = data + i + 2 + 4;  // Lsiz, Rsiz
    const std::uint32_t xsiz = Be32(p), ysiz = Be32(p + 4), xo = Be32(p + 8), yo = Be32(p + 12);
    if (xsiz <= xo || ysiz <= yo) return false;
    const std::uint64_t w = xsiz - xo, h = ysiz - yo;
    return w <= 65535 && h <= 65535 && w * h > kMaxDecodedPixels;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::InstallQuietHost();
  if (TooCostly(data, size)) return 0;
  // Named as the viewer's templates would name it; the content decides the form.
  static const std::uint8_t kJp2Signature[] = {0, 0, 0, 12, 'j', 'P', ' ', ' '};
  const bool jp2 = size >= sizeof kJp2Signature && std::memcmp(data, kJp2Signature, sizeof kJp2Signature) == 0;
  const std::string name = jp2 ? "in.jp2" : "in.jpc";
  const std::string input = fuzzing::StageFile(name, data, size);
  const std::string output = fuzzing::ScratchDir() + "out.bmp";

  const int result = ImageTranscode(input.c_str(), output.c_str(), 0);
  if (result == 1) {
    CDibImage image;
    if (!image.LoadBmp(output.c_str())) std::abort();
    if (image.m_nWidth <= 0 || image.m_nHeight <= 0) std::abort();
    fuzzing::Unstage("out.bmp");
  } else {
    if (result != 0 || Exists(output)) std::abort();
  }
  CheckNothingLeft(name);
  fuzzing::Unstage(name);
  return 0;
}
