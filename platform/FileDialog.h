// The common file dialog, as data: what the caller asks for, and what the host fills in.
#pragma once

#include <string>

#include "platform/CString.h"
#include "platform/Types.h"

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

class CWnd;

class CFileDialog {
 public:
  CFileDialog(BOOL bOpenFileDialog, const char* defExt = nullptr, const char* fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
              CWnd* parent = nullptr);

  INT_PTR DoModal();

  // Valid after DoModal returned IDOK.
  CString GetPathName() const { return CString(m_strPathName); }
  CString GetFileName() const;
  // The text behind the last dot of the chosen name, without the dot.
  CString GetFileExt() const;

  // What was asked for.
  BOOL m_bOpenFileDialog;
  std::string m_strDefExt;
  std::string m_strFileName;
  DWORD m_dwFlags;
  std::string m_strFilter;  // bar-separated pairs of description and pattern, ending in "||"
  CWnd* m_pParent;

  // What the host answered: the full path, with the default extension added where the user typed none.
  std::string m_strPathName;
};
