#include "ConsoleHost.h"

#include "../FileDialog.h"

int CConsoleHost::MessageBox(const char* text, const char* caption, UINT /*style*/) {
  const char* title = caption ? caption : AfxGetAppTitle();
  if (title && *title) std::fprintf(m_pOut, "[%s] ", title);
  std::fprintf(m_pOut, "%s\n", text ? text : "");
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
