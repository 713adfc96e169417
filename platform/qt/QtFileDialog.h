// The class library's file dialog on a QFileDialog: its bar-separated filter, default extension,
// initial name and flags, and the chosen path back.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <string>

#include "platform/Types.h"

class QWidget;
class CFileDialog;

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

}  // namespace qthost

// IDOK after filling in the chosen path, IDCANCEL otherwise.
INT_PTR RunQtFileDialog(QWidget* owner, CFileDialog& dialog);
