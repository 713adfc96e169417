// lumatra-icons OUTDIR SIZE...: writes the program's icon as OUTDIR/SIZE/lumatra.png for each
// size, for the desktop's icon theme.
#include <QDir>
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "platform/ResourceRegistry.h"
#include "res/Resources.h"

int main(int argc, char** argv) {
  // Exit code 2 means a wrong call, 1 a size or file that failed.
  if (argc < 3) {
    std::fprintf(stderr, "usage: lumatra-icons OUTDIR SIZE...\n");
    return 2;
  }
  // Must come before the first Icon call, which looks the icon up in the registry.
  res::RegisterResources();
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const std::vector<std::uint32_t> pixels = resource::Icon(IDR_MAINFRAME, size);
    // atoi turns text such as "abc" into 0, so bad input shows as an empty icon here. Sizes
    // handled before the bad one stay written.
    if (pixels.empty()) {
      std::fprintf(stderr, "lumatra-icons: bad size %s\n", argv[i]);
      return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
      // The pixels are stored row by row: at size 48, pixel (2, 1) is element 50.
      for (int x = 0; x < size; ++x) image.setPixel(x, y, pixels[static_cast<size_t>(y * size + x)]);
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + "/" + QString::number(size);
    if (!QDir().mkpath(dir) || !image.save(dir + "/lumatra.png", "PNG")) {
      std::fprintf(stderr, "lumatra-icons: cannot write %s/lumatra.png\n", qPrintable(dir));
      return 1;
    }
  }
  return 0;
}
