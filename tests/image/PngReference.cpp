// The PNG references of the corpus, read with Qt where the build has it.
#include <algorithm>
#include <cstddef>

#include "JpegTestSupport.h"

#ifndef LUMATRA_HAVE_QT_GUI
#define LUMATRA_HAVE_QT_GUI 0
#endif
#if LUMATRA_HAVE_QT_GUI
#include <QImage>
#endif

namespace jpegtest {

bool CanReadPng() { return LUMATRA_HAVE_QT_GUI; }

RgbPicture ReadPng(const std::string& bytes) {
  RgbPicture picture;
#if !LUMATRA_HAVE_QT_GUI
  static_cast<void>(bytes);
#else
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "PNG")) {
    return picture;
  }
  // Alpha dropped, not blended: the references are opaque.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  picture.width = rgb.width();
  picture.height = rgb.height();
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  for (int y = 0; y < picture.height; ++y) {
    std::copy_n(rgb.constScanLine(y), 3 * static_cast<std::size_t>(picture.width),
                picture.rgb.begin() + static_cast<std::ptrdiff_t>(y) * picture.width * 3);
  }
#endif
  return picture;
}

}  // namespace jpegtest
