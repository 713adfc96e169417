// lumatra_screengrab OUT.png: saves the whole X screen (of $DISPLAY) as a PNG, for
// scripts/screenshot.sh where ImageMagick's import is not installed.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumatra_screengrab OUT.png\n");
    return 2;
  }
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "lumatra_screengrab: cannot grab the screen into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
