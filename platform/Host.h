// The host: the one seam through which every message box, file dialog and modal dialog passes.
//
// The program installs one host at start (the Qt host in the GUI, the console host in the
// command-line tool); tests install the scripted host, which records every box and answers
// every dialog from a script.
#pragma once

#include <string>

#include "platform/Types.h"

class CDialog;
class CFileDialog;

class CHost {
 public:
  virtual ~CHost() = default;
  // A modal box; caption null means the application's title. Returns the button pressed.
  virtual int MessageBox(const char* text, const char* caption, UINT style) = 0;
  // Runs a file dialog: IDOK after filling in the chosen path, IDCANCEL otherwise.
  virtual INT_PTR DoModalFileDialog(CFileDialog& dialog) = 0;
  // Runs a modal dialog through its controls' models; returns what EndDialog was given.
  virtual INT_PTR DoModalDialog(CDialog& dialog) = 0;
};

// The installed host. Without one installed, a console host that prints to standard error.
CHost& Host();
// Installs a host (nullptr: the default again); returns the previous one.
CHost* InstallHost(CHost* host);

// Installs a host for one scope, as tests do.
class ScopedHost {
 public:
  explicit ScopedHost(CHost& host) : m_pPrevious(InstallHost(&host)) {}
  ~ScopedHost() { InstallHost(m_pPrevious); }
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;

 private:
  CHost* m_pPrevious;
};

// The application's title, shown on boxes without a caption of their own.
const char* AfxGetAppTitle();
void AfxSetAppTitle(const char* title);

// The class library's message box: application title, the given style.
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);

// The window-system box that the IJG library's messages use: own caption and style.
using HWND = void*;
HWND GetActiveWindow();
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
