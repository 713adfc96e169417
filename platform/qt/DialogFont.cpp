#include "platform/qt/DialogFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>

#include "platform/dialog/DialogTemplate.h"
#include "platform/qt/QtText.h"

namespace qthost {

QFont TemplateFont(const DialogTemplate& dialogTemplate) {
  // "System" and the Song typefaces are not found on Linux; a CJK sans font shows the same texts.
  static const char* const kCandidates[] = {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Droid Sans Fallback"};
  QFont font = QApplication::font();
  const QStringList families = QFontDatabase::families();
  const QString named = QtText(dialogTemplate.fontName);
  if (families.contains(named, Qt::CaseInsensitive)) {
    font.setFamily(named);
  } else {
    for (const char* candidate : kCandidates) {
      if (families.contains(QLatin1String(candidate), Qt::CaseInsensitive)) {
        font.setFamily(QLatin1String(candidate));
        break;
      }
    }
  }
  // Points at the 96 dots per inch that the templates were laid out for.
  const int points = dialogTemplate.fontPointSize > 0 ? dialogTemplate.fontPointSize : 9;
  font.setPixelSize((points * 96 + 36) / 72);
  return font;
}

DialogUnits DialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int width = (metrics.horizontalAdvance(sample) / 26 + 1) / 2;
  return DialogUnits{width > 0 ? width : 1, metrics.height() > 0 ? metrics.height() : 1};
}

}  // namespace qthost
