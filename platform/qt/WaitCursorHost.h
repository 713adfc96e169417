// A host around another that keeps the busy cursor right: the normal cursor while a box or
// dialog is up, the busy one for the work of the command after it (see CBusyCommand).
#pragma once

#include "platform/Host.h"

class CWaitCursorHost : public CHost {
 public:
  explicit CWaitCursorHost(CHost& inner) : m_inner(inner) {}

  int MessageBox(const char* text, const char* caption, UINT style) override;
  INT_PTR DoModalFileDialog(CFileDialog& dialog) override;
  INT_PTR DoModalDialog(CDialog& dialog) override;

 private:
  CHost& m_inner;
};
