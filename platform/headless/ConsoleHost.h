// The command-line tool's host: each message box is printed on standard output as the user would
// read it; file dialogs and modal dialogs are answered by what the caller set up beforehand.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "../Host.h"

class CConsoleHost : public CHost {
 public:
  explicit CConsoleHost(std::FILE* out = stdout) : m_pOut(out) {}

  int MessageBox(const char* text, const char* caption, UINT style) override;
  INT_PTR DoModalFileDialog(CFileDialog& dialog) override;
  INT_PTR DoModalDialog(CDialog& dialog) override;

  // The path the next file dialog answers with; empty cancels it.
  void SetFileDialogAnswer(std::string path) { m_strFileAnswer = std::move(path); }
  // How modal dialogs are answered; unset, they end with IDCANCEL untouched.
  void SetDialogAnswer(std::function<INT_PTR(CDialog&)> answer) { m_dialogAnswer = std::move(answer); }

 private:
  std::FILE* m_pOut;
  std::string m_strFileAnswer;
  std::function<INT_PTR(CDialog&)> m_dialogAnswer;
};
