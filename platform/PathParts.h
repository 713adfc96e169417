// The parts of a path as the program names them: the file name behind the last '/', its
// extension behind the name's last '.' (without the dot; empty when the name has none), and the
// folder before the last '/' ("." when there is none, "/" for a file at the root).
#pragma once

#include <string>
#include <string_view>

#include "platform/Mbs.h"

inline std::string FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

inline std::string ExtensionOf(std::string_view path) {
  const std::string name = FileNameOf(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The file name without its extension, for a name made from another one ("photo" of
// "a/photo.bmp"). Unlike ExtensionOf, a dot that begins the name is part of it: ".profile" is
// its own stem, so that a new name never begins with the dot.
inline std::string StemOf(std::string_view path) {
  const std::string name = FileNameOf(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Two extensions equal but for the case of ASCII letters ("JPG" and "jpg"), in every locale.
inline bool ExtensionsMatch(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

inline std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// The path before its file name, with the last '/' (empty when there is none): another name in
// the same folder is FolderPartOf(path) + name.
inline std::string FolderPartOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// FolderPartOf for a path in the current locale's multibyte encoding, the separator found by a
// search that steps over multibyte characters (Mbs.h), so that a trail byte is never taken for it.
inline std::string FolderPartOfMbs(const std::string& path) {
  const auto* text = reinterpret_cast<const unsigned char*>(path.c_str());
  const unsigned char* slash = _mbsrchr(text, '/');
  return slash ? path.substr(0, static_cast<std::size_t>(slash - text) + 1) : std::string();
}
