/*
 * Copies 32-bit pixel arrays into ARGB images and maps accelerator entries to Qt key codes. Icons
 * are built one size at a time through LoadIconPixmap, and strings pass through QtText. Nothing is
 * cached here, so a call builds its result afresh.
 */
#include "platform/qt/QtResources.h"

#include <QImage>
#include <QStringList>

#include "platform/qt/QtText.h"

QPixmap LoadIconPixmap(UINT id, int size) {
  const std::vector<std::uint32_t> pixels = resource::Icon(id, size);
  if (pixels.empty()) return QPixmap();
  QImage image(size, size, QImage::Format_ARGB32);
  for (int y = 0; y < size; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size; ++x)
      line[x] = pixels[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)];
  }
  return QPixmap::fromImage(image);
}

QIcon LoadIconResource(UINT id) {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) {
    const QPixmap pixmap = LoadIconPixmap(id, size);
    // One size without pixels discards the whole icon, so a caller gets the full set of sizes or a
    // null icon.
    if (pixmap.isNull()) return QIcon();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QString LoadStringResource(UINT id) { return QtText(resource::String(id)); }

QString StringField(UINT id, int index) { return QtText(resource::StringField(id, index)); }

QPixmap ToolbarButtonPixmap(const resource::ToolBarData& toolBar, int index) {
  QImage image(toolBar.buttonWidth, toolBar.buttonHeight, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const int stripWidth = toolBar.imageCount * toolBar.buttonWidth;
  // An index outside the strip gives a transparent pixmap of the button's size, not a null one.
  if (index < 0 || index >= toolBar.imageCount) return QPixmap::fromImage(image);
  for (int y = 0; y < toolBar.buttonHeight; ++y) {
    for (int x = 0; x < toolBar.buttonWidth; ++x) {
      // The images lie side by side in one strip. With 3 images 16 wide a row holds 48 pixels, so
      // pixel (2, 5) of image 1 is at 5 * 48 + 16 + 2 = 258.
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(stripWidth) +
                        static_cast<size_t>(index * toolBar.buttonWidth + x);
      // A bitmap shorter than the strip leaves the remaining pixels transparent.
      if (at < toolBar.bitmap.size()) image.setPixel(x, y, toolBar.bitmap[at]);
    }
  }
  return QPixmap::fromImage(image);
}

QKeySequence AcceleratorKey(const resource::Accelerator& accelerator) {
  int key = 0;
  switch (accelerator.key) {
    case resource::VK_BACK:
      key = Qt::Key_Backspace;
      break;
    case resource::VK_INSERT:
      key = Qt::Key_Insert;
      break;
    case resource::VK_DELETE:
      key = Qt::Key_Delete;
      break;
    case resource::VK_F6:
      key = Qt::Key_F6;
      break;
    default:
      key = accelerator.key;
      break;  // letters and digits are their ASCII capitals
  }
  int modifiers = 0;
  if (accelerator.flags & resource::FCONTROL) modifiers |= Qt::CTRL;
  if (accelerator.flags & resource::FSHIFT) modifiers |= Qt::SHIFT;
  if (accelerator.flags & resource::FALT) modifiers |= Qt::ALT;
  return QKeySequence(key | modifiers);
}
