#include "image/Jpeg2000ToBmp.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "image/DibImage.h"
#include "image/Jpeg2000.h"
#include "platform/File.h"
#include "platform/SaveTarget.h"

namespace {

constexpr std::size_t kFileHeaderSize = sizeof(BITMAPFILEHEADER);

// The file the transcoder wrote is one LoadBmp holds as it is: its file header counts its bytes,
// and its bitmap is no larger than a picture holds.
bool HoldsAsWritten(int fd, std::uint64_t length) {
  BITMAPFILEHEADER header{};
  if (length < kFileHeaderSize || length - kFileHeaderSize > CDibImage::kMaxDibSize) return false;
  if (::pread(fd, &header, kFileHeaderSize, 0) != static_cast<ssize_t>(kFileHeaderSize)) return false;
  return header.bfType == 0x4D42 && header.bfSize == length;
}

}  // namespace

std::optional<ConvertedInBands> ConvertJpeg2000ToBmp(const OpenRequest& open, const SaveRequest& save) {
  if (open.format != ImageFormat::jpeg2000 || save.format != ImageFormat::bmp) return std::nullopt;
  // A device, a FIFO or a descriptor is written in place: only a file that a save creates or
  // replaces can be written before the commit.
  SaveTarget target;
  if (ResolveSaveTarget(save.path, target) != 0 || target.kind == SaveTarget::Kind::inPlace) return std::nullopt;
  CFile file;
  if (!file.Open(save.path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return std::nullopt;
  const int fd = file.WriteAtDescriptor();
  if (fd < 0) {
    file.Abort();
    return std::nullopt;
  }
  const std::string named = "/proc/self/fd/" + std::to_string(fd);
  const Jpeg2000Outcome decoded = DecodeJpeg2000File(open.path.c_str(), named.c_str(), open.threads);
  const std::uint64_t length = file.GetLength();
  if (!decoded.ok || !HoldsAsWritten(fd, length)) {
    file.Abort();
    return std::nullopt;
  }
  try {
    file.Close();
  } catch (CFileException* e) {
    e->Delete();
    return std::nullopt;  // the target as it was; the save that follows says why
  }
  ConvertedInBands done;
  done.opened.opensWindow = true;                            // as a JPEG 2000 file that opened
  done.saved.bytesWritten = static_cast<long long>(length);  // as SaveImage reports a BMP written
  return done;
}
