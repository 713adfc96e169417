/*
 * Sets up a QFileDialog from a CFileDialog's flags, filter and names, and runs it modally.
 * ParseFilter cuts the filter string into pairs, and NameFilter writes each pair in Qt's syntax.
 * The path is written back only on acceptance, so cancelling leaves m_strPathName as it was.
 */
#include "platform/qt/QtFileDialog.h"

#include <QFileDialog>
#include <QRegularExpression>

#include "platform/FileDialog.h"
#include "platform/qt/QtText.h"

namespace qthost {

QList<FileFilter> ParseFilter(const std::string& filter) {
  QList<FileFilter> entries;
  // "A|*.a;*.b||" splits into "A", "*.a;*.b" and two empty parts, and that empty pair ends the
  // loop. A description left over without patterns is dropped.
  const QStringList parts = QtText(filter).split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty() && parts[i + 1].isEmpty()) break;  // the closing "||"
    FileFilter entry;
    entry.description = parts[i];
    for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString trimmed = pattern.trimmed();
      // Qt would take "*.*" literally and hide files without a dot in their name.
      entry.patterns << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
    }
    entries << entry;
  }
  return entries;
}

QString NameFilter(const FileFilter& filter) {
  // Qt reads the patterns from the parentheses at the end; a description that shows its own
  // patterns there gives way to the translated ones.
  QString description = filter.description;
  static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
  // "Pictures (*.bmp;*.jpg)" is cut to "Pictures" and comes out as "Pictures (*.bmp *.jpg)", since
  // Qt separates patterns with spaces.
  description.remove(trailingPatterns);
  return description + QStringLiteral(" (") + filter.patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

}  // namespace qthost

INT_PTR RunQtFileDialog(QWidget* owner, CFileDialog& dialog) {
  QFileDialog fileDialog(owner, QtText(dialog.m_bOpenFileDialog ? "打开" : "另存为"));
  fileDialog.setOption(QFileDialog::DontUseNativeDialog);
  fileDialog.setAcceptMode(dialog.m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  const bool mustExist = dialog.m_bOpenFileDialog && (dialog.m_dwFlags & OFN_FILEMUSTEXIST) != 0;
  // AnyFile also accepts a typed name that does not exist yet, which saving needs.
  fileDialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // Qt asks before overwriting by default, so a missing flag has to switch the question off.
  if (!dialog.m_bOpenFileDialog && (dialog.m_dwFlags & OFN_OVERWRITEPROMPT) == 0) {
    fileDialog.setOption(QFileDialog::DontConfirmOverwrite);
  }
  QStringList nameFilters;
  for (const qthost::FileFilter& entry : qthost::ParseFilter(dialog.m_strFilter))
    nameFilters << qthost::NameFilter(entry);
  // An empty filter string yields no entries, and the dialog then keeps Qt's default filter.
  if (!nameFilters.isEmpty()) fileDialog.setNameFilters(nameFilters);
  if (!dialog.m_strDefExt.empty()) fileDialog.setDefaultSuffix(QtText(dialog.m_strDefExt));
  if (!dialog.m_strFileName.empty()) fileDialog.selectFile(QtPath(dialog.m_strFileName));
  if (fileDialog.exec() != QDialog::Accepted) return IDCANCEL;
  const QStringList chosen = fileDialog.selectedFiles();
  if (chosen.isEmpty()) return IDCANCEL;
  dialog.m_strPathName = FromQtPath(chosen.first());
  return IDOK;
}
