// The class library's document: what a frame shows, with its path, title and modified flag, and
// the command routing that lets menu commands reach it.
#pragma once

#include <functional>

#include "platform/CString.h"
#include "platform/File.h"
#include "platform/dialog/CmdTarget.h"

// The archive a document would serialise through (the system's documents never use it).
class CArchive {
 public:
  enum Mode { store = 0, load = 1 };
  CArchive(CFile* pFile, UINT nMode) : m_pFile(pFile), m_nMode(nMode) {}
  BOOL IsStoring() const { return (m_nMode & load) == 0; }
  BOOL IsLoading() const { return (m_nMode & load) != 0; }
  CFile* GetFile() const { return m_pFile; }

 private:
  CFile* m_pFile;
  UINT m_nMode;
};

class CDocument : public CCmdTarget {
 public:
  CDocument() = default;
  ~CDocument() override = default;

  // New: empties the document (DeleteContents), clears the path and the modified flag. TRUE.
  virtual BOOL OnNewDocument();
  // Open: reads the file through Serialize with a loading archive; FALSE when the file can't be
  // opened or a file error is raised while reading it.
  virtual BOOL OnOpenDocument(const char* lpszPathName);
  virtual void Serialize(CArchive& ar);
  virtual void DeleteContents() {}
  // Close: hands the document to the close handler the frame set, if any.
  virtual void OnCloseDocument();

  const CString& GetPathName() const { return m_strPathName; }
  // Binds the document to a file: the path, and the file's name as the title.
  virtual void SetPathName(const char* lpszPathName, BOOL bAddToMRU = TRUE);
  const CString& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const char* lpszTitle) { m_strTitle = CString(lpszTitle); }
  BOOL IsModified() const { return m_bModified; }
  void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified ? TRUE : FALSE; }

  // Who hears of Close and of a path bound with bAddToMRU (the shell's frames and its
  // recent-file list); unset, Close only empties the document.
  std::function<void(CDocument&)> m_onClose;
  std::function<void(const char* path)> m_onAddToRecentFiles;

 protected:
  // Save: there is no serialisation, so Save does what the document's Save As does.
  void OnFileSave();
  void OnFileClose();

 private:
  CString m_strPathName;
  CString m_strTitle;
  BOOL m_bModified = FALSE;

  DECLARE_MESSAGE_MAP()
};
