/*
 * Carries a file dialog's request to the installed host and takes names apart from the path the
 * host leaves in m_strPathName.
 */
#include "platform/FileDialog.h"

#include "platform/Host.h"

CFileDialog::CFileDialog(BOOL bOpenFileDialog, const char* defExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : m_bOpenFileDialog(bOpenFileDialog),
      m_strDefExt(defExt ? defExt : ""),
      m_strFileName(fileName ? fileName : ""),
      m_dwFlags(flags),
      m_strFilter(filter ? filter : ""),
      m_pParent(parent) {}

INT_PTR CFileDialog::DoModal() { return Host().DoModalFileDialog(*this); }

CString CFileDialog::GetFileName() const {
  const auto slash = m_strPathName.rfind('/');
  return CString(slash == std::string::npos ? m_strPathName : m_strPathName.substr(slash + 1));
}

CString CFileDialog::GetFileExt() const {
  // Starting from the bare name keeps a dot in a folder from counting: "/a.b/readme" gives an
  // empty extension, "/a.b/x.tar.gz" gives "gz".
  const std::string name = GetFileName().str();
  const auto dot = name.rfind('.');
  return CString(dot == std::string::npos ? std::string() : name.substr(dot + 1));
}
