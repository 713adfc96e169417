// The class library's string: a byte string in the system code page with printf-style Format.
#pragma once

#include <string>

class CString {
 public:
  CString() = default;
  CString(const char* text) : m_str(text ? text : "") {}  // NOLINT: implicit as in the class library
  CString(std::string text) : m_str(std::move(text)) {}   // NOLINT

  // "%d", "%f", "%s" and the rest behave as printf's.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

  int GetLength() const { return static_cast<int>(m_str.size()); }
  bool IsEmpty() const { return m_str.empty(); }
  operator const char*() const { return m_str.c_str(); }  // NOLINT
  const std::string& str() const { return m_str; }

  CString& operator+=(const CString& other) {
    m_str += other.m_str;
    return *this;
  }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
  friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }

 private:
  std::string m_str;
};
