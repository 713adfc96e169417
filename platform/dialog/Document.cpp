/*
 * Runs a document through New, Open, path binding and Close, leaving the contents to the
 * overridable DeleteContents and Serialize, and frames and the recent-file list to the two
 * callbacks. The message map brings the Save and Close commands here, and Close from the menu
 * takes the same path as a direct OnCloseDocument.
 */
#include "platform/dialog/Document.h"

#include <string>

#include "platform/PathParts.h"

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
END_MESSAGE_MAP()

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName = CString();
  m_strTitle = CString();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(const char* lpszPathName) {
  CFile file;
  // The file is opened before the old contents go, so a path that can't be opened leaves the
  // document untouched.
  if (!lpszPathName || !file.Open(lpszPathName, CFile::modeRead | CFile::typeBinary)) return FALSE;
  DeleteContents();
  try {
    CArchive ar(&file, CArchive::load);
    Serialize(ar);
  } catch (CFileException* e) {
    e->Delete();
    // Drops whatever was read before the error; path and title keep their earlier values.
    DeleteContents();
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::Serialize(CArchive& /*ar*/) {}

void CDocument::OnCloseDocument() {
  if (m_onClose) {
    m_onClose(*this);
  } else {
    DeleteContents();
  }
}

void CDocument::SetPathName(const char* lpszPathName, BOOL bAddToMRU) {
  const std::string path = lpszPathName ? lpszPathName : "";
  m_strPathName = CString(path);
  m_strTitle = CString(FileNameOf(path));
  if (bAddToMRU && m_onAddToRecentFiles) m_onAddToRecentFiles(path.c_str());
}

void CDocument::OnFileSave() {
  // Route to the most derived class's Save As; the base table has none of its own, so this can't
  // come back here.
  if (FindCommandEntry(ID_FILE_SAVE_AS)) OnCmdMsg(ID_FILE_SAVE_AS);
}

void CDocument::OnFileClose() { OnCloseDocument(); }
