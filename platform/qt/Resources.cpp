/*
 * Builds Qt pixmaps, icons, strings and key sequences from the data in the res namespace. Icons
 * arrive as 32-bit pixels, while toolbar images are rows of characters that res::ToolbarColour
 * turns into colours. As pixmaps are made here, a QGuiApplication must exist first.
 */
#include "platform/qt/Resources.h"

#include <QImage>
#include <QStringList>

#include "platform/qt/QtText.h"

QPixmap LoadIconPixmap(UINT id, int size) {
  const std::vector<std::uint32_t> pixels = res::LoadIcon(id, size);
  // The null pixmap is what LoadIconResource tests for to see that a size is missing.
  if (pixels.empty()) return QPixmap();
  QImage image(size, size, QImage::Format_ARGB32);
  for (int y = 0; y < size; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size; ++x) line[x] = pixels[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)];
  }
  return QPixmap::fromImage(image);
}

QIcon LoadIconResource(UINT id) {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) {
    const QPixmap pixmap = LoadIconPixmap(id, size);
    // Sizes already added are discarded here, so an icon is never partly filled.
    if (pixmap.isNull()) return QIcon();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QString LoadStringResource(UINT id) { return QtText(res::LoadString(id)); }

QString StringField(UINT id, int index) {
  const QStringList fields = LoadStringResource(id).split(QLatin1Char('\n'));
  // Too high an index gives an empty string; a negative one is not caught and must not be passed.
  return index < fields.size() ? fields[index] : QString();
}

QPixmap ToolbarButtonPixmap(const res::Toolbar& toolbar, int index) {
  QImage image(toolbar.buttonWidth, toolbar.buttonHeight, QImage::Format_ARGB32);
  for (int y = 0; y < toolbar.buttonHeight; ++y) {
    // Each string is one pixel row across all the buttons, so the bitmap needs at least
    // buttonHeight strings.
    const std::string& row = toolbar.bitmap[static_cast<size_t>(y)];
    for (int x = 0; x < toolbar.buttonWidth; ++x) {
      // With buttons 16 wide, x = 5 of button 2 is column 37.
      const size_t column = static_cast<size_t>(index * toolbar.buttonWidth + x);
      // A row that ends early is continued with '.', so each pixel of the new image gets a value
      // and no fill is needed beforehand.
      image.setPixel(x, y, res::ToolbarColour(column < row.size() ? row[column] : '.'));
    }
  }
  return QPixmap::fromImage(image);
}

QKeySequence AcceleratorKey(const res::Accelerator& accelerator) {
  int key = 0;
  switch (accelerator.key) {
    case res::VK_BACK: key = Qt::Key_Backspace; break;
    case res::VK_INSERT: key = Qt::Key_Insert; break;
    case res::VK_DELETE: key = Qt::Key_Delete; break;
    case res::VK_F6: key = Qt::Key_F6; break;
    default: key = accelerator.key; break;  // letters and digits are their ASCII capitals
  }
  // The flags are tested separately and can combine: FCONTROL and FSHIFT together give Ctrl+Shift
  // with the key.
  int modifiers = 0;
  if (accelerator.flags & res::FCONTROL) modifiers |= Qt::CTRL;
  if (accelerator.flags & res::FSHIFT) modifiers |= Qt::SHIFT;
  if (accelerator.flags & res::FALT) modifiers |= Qt::ALT;
  return QKeySequence(key | modifiers);
}
