#include "platform/headless/ConsoleHost.h"

#include <cstring>
#include <string>

#include "platform/FileDialog.h"

bool CConsoleHost::IsInformational(const char* text) {
  if (!text) return false;
  while (*text == '\r' || *text == '\n') ++text;
  // The texts as the adapters and the decoder format them.
  static const char* const kReports[] = {"nBytes = ", "Decoding time = ", "comp 0 samp_factor = ", "restart_interval="};
  for (const char* report : kReports) {
    if (std::strncmp(text, report, std::strlen(report)) == 0) return true;
  }
  return false;
}

int CConsoleHost::MessageBox(const char* text, const char* caption, UINT /*style*/) {
  if (m_bQuiet && IsInformational(text)) return IDOK;
  // A box shows its text without the blank lines around it; further lines are indented under
  // the caption so that each box stays one block in the output.
  std::string body = text ? text : "";
  const auto first = body.find_first_not_of("\r\n");
  const auto last = body.find_last_not_of("\r\n");
  body = first == std::string::npos ? std::string() : body.substr(first, last - first + 1);
  const char* title = caption ? caption : AfxGetAppTitle();
  std::string prefix = title && *title ? "[" + std::string(title) + "] " : std::string();
  std::string out = prefix;
  for (char c : body) {
    out += c;
    if (c == '\n') out += std::string(prefix.size(), ' ');
  }
  std::fprintf(m_pOut, "%s\n", out.c_str());
  std::fflush(m_pOut);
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
