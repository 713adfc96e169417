// Byte strings of the class-library layer (UTF-8 texts, paths in the file system's encoding) to
// Qt strings and back.
#pragma once

#include <QFile>
#include <QString>
#include <string>

inline QString QtText(const char* text) { return QString::fromUtf8(text ? text : ""); }
inline QString QtText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQtText(const QString& text) { return text.toUtf8().toStdString(); }
inline QString QtPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
inline std::string FromQtPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
