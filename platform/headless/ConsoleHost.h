// The host without a window system: each message box is printed on standard error as the user
// would read it, so that standard output carries only what was asked for (an image, a batch's
// results); file dialogs and modal dialogs are answered by what the caller set up beforehand.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "platform/Host.h"

// A box as one block of text: "[caption] text" without the blank lines around the text, further
// lines indented under the caption; caption null means the application's title, empty none.
std::string FormatConsoleBox(const char* text, const char* caption);

class CConsoleHost : public CHost {
 public:
  explicit CConsoleHost(std::FILE* out = stderr) : m_pOut(out) {}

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
