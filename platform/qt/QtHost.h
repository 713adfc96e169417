// The GUI's host: message boxes, file dialogs and the dialogs built from their templates, on Qt.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/Host.h"

class QWidget;
struct DialogTemplate;

class CQtHost : public CHost {
 public:
  int MessageBox(const char* text, const char* caption, UINT style) override;
  INT_PTR DoModalFileDialog(CFileDialog& dialog) override;
  INT_PTR DoModalDialog(CDialog& dialog) override;

  // The window that owns the boxes and dialogs: the active modal window, else the main frame.
  static QWidget* OwnerWindow();
};

namespace qthost {

// One entry of a bar-separated filter: its description and its patterns as Qt matches them.
struct FileFilter {
  QString description;
  QStringList patterns;
};
// "Desc|*.a;*.b|Desc2|*.c||" into its entries; "*.*" means every file.
QList<FileFilter> ParseFilter(const std::string& filter);
// The name filter Qt's file dialog shows for an entry.
QString NameFilter(const FileFilter& filter);

// The font a dialog template names, mapped to an installed font that shows its texts.
QFont TemplateFont(const DialogTemplate& dialogTemplate);
// Dialog units to pixels for that font: a horizontal unit is a quarter of the average character
// width, a vertical unit an eighth of the character height.
struct DialogUnits {
  int baseX;
  int baseY;
  int ToPixelsX(int units) const { return (units * baseX + 2) / 4; }
  int ToPixelsY(int units) const { return (units * baseY + 4) / 8; }
};
DialogUnits DialogBaseUnits(const QFont& font);

}  // namespace qthost
