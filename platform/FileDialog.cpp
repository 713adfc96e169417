/*
 * Carries a file dialog's request to the installed host, then derives the name and extension from
 * the path the host leaves in m_strPathName.
 */
#include "platform/FileDialog.h"

#include "platform/Host.h"
#include "platform/PathParts.h"

// Null strings become empty ones, since a std::string must not be built from a null pointer.
CFileDialog::CFileDialog(BOOL bOpenFileDialog, const char* defExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : m_bOpenFileDialog(bOpenFileDialog),
      m_strDefExt(defExt ? defExt : ""),
      m_strFileName(fileName ? fileName : ""),
      m_dwFlags(flags),
      m_strFilter(filter ? filter : ""),
      m_pParent(parent) {}

INT_PTR CFileDialog::DoModal() { return Host().DoModalFileDialog(*this); }

CString CFileDialog::GetFileName() const { return CString(FileNameOf(m_strPathName)); }

CString CFileDialog::GetFileExt() const { return CString(ExtensionOf(m_strPathName)); }
