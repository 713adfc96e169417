// The application: its profile (recent-file list), its document templates, the Open and New
// commands and the program's run.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "platform/CString.h"
#include "platform/LongWork.h"
#include "platform/dialog/CmdTarget.h"
#include "platform/dialog/Document.h"

class CDocTemplate;
class CWnd;

// The most recently opened files, kept in the profile, newest first.
class CRecentFileList {
 public:
  CRecentFileList(UINT nStart, const char* lpszSection, const char* lpszEntryFormat, int nSize, int nMaxDispLen = 30);
  int GetSize() const { return m_nSize; }
  int GetCount() const;
  const std::string& operator[](int nIndex) const { return m_arrNames[static_cast<size_t>(nIndex)]; }
  // Puts the path at the top; a path already listed moves up, the oldest falls off.
  void Add(const char* lpszPathName);
  void Remove(int nIndex);
  // The entry's menu text: the name without the folder when that is the current folder,
  // shortened to the display length.
  QString GetDisplayName(int nIndex) const;
  void ReadList();
  void WriteList() const;

 private:
  UINT m_nStart;
  std::string m_strSection;
  std::string m_strEntryFormat;
  int m_nSize;
  int m_nMaxDispLen;
  std::vector<std::string> m_arrNames;  // m_nSize entries, empty where none
};

class CWinApp : public CCmdTarget {
 public:
  // No name: the name comes from string AFX_IDS_APP_TITLE.
  explicit CWinApp(const char* lpszAppName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  // The message loop; returns when the main window has closed.
  virtual int Run();

  void Enable3dControls() {}
  // The profile lives under this company name and the application's name.
  void SetRegistryKey(const char* lpszRegistryKey);
  // Reads the standard settings: the recent-file list with nMaxMRU entries.
  void LoadStdProfileSettings(UINT nMaxMRU = 4);
  void SaveStdProfileSettings();
  // The profile file (an INI file in the user's configuration folder).
  QString GetProfilePath() const;

  void AddDocTemplate(CDocTemplate* pTemplate);
  const std::vector<std::unique_ptr<CDocTemplate>>& GetDocTemplates() const { return m_templates; }
  // Opens a file as the Open command does after its dialog: an open document is activated,
  // otherwise the template its extension matches opens it, with the busy cursor.
  virtual CDocument* OpenDocumentFile(const char* lpszFileName);
  // Opens m_startupFiles one after another, once the main window is up; a file that does not
  // exist is named on standard error and skipped.
  void OpenStartupFiles();
  virtual void AddToRecentFileList(const char* lpszPathName);
  CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }
  // Closes every document and its frames.
  void CloseAllDocuments();

  // The platform's handlers of New, Open, the recent-file entries and Exit.
  void OnFileNew();
  void OnFileOpen();
  BOOL OnOpenRecentFile(UINT nID);
  void OnAppExit();

  BOOL OnCmdMsg(UINT nID) override;
  BOOL HasCommandHandler(UINT nID) const override;

  CWnd* m_pMainWnd = nullptr;
  int m_nCmdShow = 1;  // SW_SHOWNORMAL
  std::string m_strAppName;
  std::string m_strRegistryKey;
  // Files the program was asked to open at start (lumatra --open).
  std::vector<std::string> m_startupFiles;

 private:
  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
  std::unique_ptr<CRecentFileList> m_pRecentFileList;
  LongWorkRunner m_pPreviousLongWorkRunner = nullptr;

  DECLARE_MESSAGE_MAP()
};

// The one application object.
CWinApp* AfxGetApp();

// Deletes the object once the command or event being handled has returned (a frame, view or
// document may be closing itself).
void AfxDeferDelete(CCmdTarget* pObject);
// Deletes what was deferred; the framework calls it from the event loop.
void AfxFlushDeferredDeletes();

// The program's entry: a Qt application without the program's arguments, the Qt host,
// InitInstance, the files asked for at start and the message loop.
int AfxWinMain(int argc, char** argv);
