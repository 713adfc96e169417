#include "image/BmpToJpeg2000.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image/Jpeg2000.h"
#include "platform/OwnedFd.h"
#include "platform/SaveTarget.h"

std::optional<ConvertedInBands> ConvertBmpToJpeg2000(const OpenRequest& open, const SaveRequest& save) {
  if (open.format != ImageFormat::bmp || save.format != ImageFormat::jpeg2000) return std::nullopt;
  // Boxes shown as they are raised could not be taken back for the ordinary way.
  if (open.showAsRaised || save.showAsRaised) return std::nullopt;
  SaveTarget target;
  if (ResolveSaveTarget(save.path, target) != 0 || target.kind == SaveTarget::Kind::inPlace) return std::nullopt;
  {
    const COwnedFd fd(::open(open.path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !ReadHeld24BmpHeader(fd.Get(), static_cast<std::uint64_t>(st.st_size))) {
      return std::nullopt;
    }
  }
  if (!EncodeJpeg2000File(open.path.c_str(), save.path.c_str(), save.ratio, save.threads).ok) return std::nullopt;
  ConvertedInBands done;
  done.opened.opensWindow = true;  // as a BMP that opened; a JPEG 2000 save reports nothing more
  return done;
}
