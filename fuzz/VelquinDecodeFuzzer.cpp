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
#include "velquin/Velquin.h"
#if LUMATRA_FUZZ_WITH_IMAGE
#include "image/DibImage.h"
#endif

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::InstallQuietHost();
  // Named as the viewer's templates would name it; the content decides the form.
  static const std::uint8_t kJp2Signature[] = {0, 0, 0, 12, 'j', 'P', ' ', ' '};
  const bool jp2 = size >= sizeof kJp2Signature && std::memcmp(data, kJp2Signature, sizeof kJp2Signature) == 0;
  const std::string name = jp2 ? "in.jp2" : "in.jpc";
  const std::string input = fuzzing::StageFile(name, data, size);
  const std::string output = fuzzing::ScratchDir() + "out.bmp";

  const int result = ImageTranscode(input.c_str(), output.c_str(), 0);
  if (result == 1) {
#if LUMATRA_FUZZ_WITH_IMAGE
    CDibImage image;
    if (!image.LoadBmp(output.c_str())) std::abort();
    if (image.m_nWidth <= 0 || image.m_nHeight <= 0) std::abort();
#endif
    fuzzing::Unstage("out.bmp");
  } else {
    if (result != 0 || Exists(output)) std::abort();
  }
  CheckNothingLeft(name);
  fuzzing::Unstage(name);
  return 0;
}
