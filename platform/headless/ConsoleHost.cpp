/*
 * Answers boxes and dialogs without waiting for a user: a message is written and flushed at once,
 * while a file or modal dialog gets the prepared answer or IDCANCEL.
 */
#include "platform/headless/ConsoleHost.h"

#include <string>

#include "platform/FileDialog.h"

std::string FormatConsoleBox(const char* text, const char* caption) {
  std::string body = text ? text : "";
  // Only line breaks at the two ends go. "\nHi\nyou\n" with caption "App" gives "[App] Hi", then
  // "you" behind six spaces, the length of "[App] ".
  const auto first = body.find_first_not_of("\r\n");
  const auto last = body.find_last_not_of("\r\n");
  body = first == std::string::npos ? std::string() : body.substr(first, last - first + 1);
  const char* title = caption ? caption : AfxGetAppTitle();
  const std::string prefix = title && *title ? "[" + std::string(title) + "] " : std::string();
  std::string out = prefix;
  for (char c : body) {
    out += c;
    if (c == '\n') out += std::string(prefix.size(), ' ');
  }
  return out;
}

int CConsoleHost::MessageBox(const char* text, const char* caption, UINT /*style*/) {
  std::fprintf(m_pOut, "%s\n", FormatConsoleBox(text, caption).c_str());
  std::fflush(m_pOut);
  // OK is the answer whatever buttons the style asks for.
  return IDOK;
}

INT_PTR CConsoleHost::DoModalFileDialog(CFileDialog& dialog) {
  if (m_strFileAnswer.empty()) return IDCANCEL;
  dialog.m_strPathName = m_strFileAnswer;
  return IDOK;
}

INT_PTR CConsoleHost::DoModalDialog(CDialog& dialog) {
  if (!m_dialogAnswer) return IDCANCEL;
  return m_dialogAnswer(dialog);
}
