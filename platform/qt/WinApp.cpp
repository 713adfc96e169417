/*
 * Runs the application from start to exit: it sets up Qt and the host, opens documents through the
 * registered templates, handles the file commands and keeps the recent-file list in an INI file.
 * The CWinApp object must exist before AfxWinMain, which finds it through the global pointer its
 * constructor sets. Opening by dialog, recent entry or startup argument leads to
 * CWinApp::OpenDocumentFile, which picks the template. Objects that can't be deleted on the spot
 * are queued and deleted later from the event loop or during shutdown.
 */
#include "platform/qt/WinApp.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSettings>
#include <cstdio>
#include <filesystem>

#include "platform/FileDialog.h"
#include "platform/LongWork.h"
#include "platform/qt/BusyCommand.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/OffUiThread.h"
#include "platform/qt/QtHost.h"
#include "platform/qt/QtResources.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WaitCursorHost.h"

namespace {

CWinApp* g_pApp = nullptr;

std::vector<CCmdTarget*>& DeferredDeletes() {
  static std::vector<CCmdTarget*> objects;
  return objects;
}

// The registry key and application name choose the INI file, so both must be set before the list
// is first read. QSettings can't be copied or moved; the return works only because it constructs
// the result directly.
QSettings OpenProfile() {
  const CWinApp* app = AfxGetApp();
  const QString company = QtText(app && !app->m_strRegistryKey.empty() ? app->m_strRegistryKey : std::string());
  const QString name = QtText(app ? app->m_strAppName : std::string());
  return QSettings(QSettings::IniFormat, QSettings::UserScope, company, name);
}

// The absolute, normalised form of a path, as the file dialog would give it.
std::string FullPath(const char* path) {
  // The error_code overload reports failure without throwing, and the path then comes back
  // unchanged. Normalising is purely textual: /a/./b/../c becomes /a/c, and symbolic links aren't
  // resolved.
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return full.lexically_normal().string();
}

}  // namespace

void AfxDeferDelete(CCmdTarget* pObject) {
  if (!pObject) return;
  DeferredDeletes().push_back(pObject);
  // Only the first object in an empty queue posts a flush; later ones go with it. Without a Qt
  // application nothing is posted, and the objects wait for an explicit flush. Duplicates aren't
  // detected, so an object must be queued once only.
  if (DeferredDeletes().size() == 1 && QCoreApplication::instance()) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { AfxFlushDeferredDeletes(); }, Qt::QueuedConnection);
  }
}

void AfxFlushDeferredDeletes() {
  if (DeferredDeletes().empty()) return;
  // A destructor may queue further objects. Swapping the list out first keeps the inner loop's
  // iterators valid, and the outer loop picks up the newcomers.
  while (!DeferredDeletes().empty()) {
    std::vector<CCmdTarget*> objects;
    objects.swap(DeferredDeletes());
    for (CCmdTarget* object : objects) delete object;
  }
  // A closed document's picture may have been large.
  ReleaseFreeMemory();
}

// --- The recent-file list ---

CRecentFileList::CRecentFileList(UINT nStart, const char* lpszSection, const char* lpszEntryFormat, int nSize,
                                 int nMaxDispLen)
    : m_nStart(nStart),
      m_strSection(lpszSection),
      m_strEntryFormat(lpszEntryFormat),
      m_nSize(nSize > 0 ? nSize : 0),
      m_nMaxDispLen(nMaxDispLen),
      m_arrNames(static_cast<size_t>(m_nSize)) {}

// Names are packed at the front and unused slots are empty, so the first empty slot ends the list.
// Add, Remove and ReadList keep it so.
int CRecentFileList::GetCount() const {
  int count = 0;
  while (count < m_nSize && !m_arrNames[static_cast<size_t>(count)].empty()) ++count;
  return count;
}

void CRecentFileList::Add(const char* lpszPathName) {
  if (!lpszPathName || !*lpszPathName || m_nSize == 0) return;
  // The argument may point into m_arrNames, which the shifting below overwrites, hence the copy.
  const std::string path = lpszPathName;
  int index = 0;
  while (index < m_nSize - 1 && m_arrNames[static_cast<size_t>(index)] != path) ++index;
  // Shift the entries above the old place (or the whole list) down by one.
  for (; index > 0; --index) m_arrNames[static_cast<size_t>(index)] = m_arrNames[static_cast<size_t>(index - 1)];
  // With A, B, C stored, adding C gives C, A, B. Adding D to a full list of three stops at the
  // last slot, so C drops out and D, A, B remain.
  m_arrNames[0] = path;
}

void CRecentFileList::Remove(int nIndex) {
  if (nIndex < 0 || nIndex >= m_nSize) return;
  for (int i = nIndex; i < m_nSize - 1; ++i)
    m_arrNames[static_cast<size_t>(i)] = m_arrNames[static_cast<size_t>(i + 1)];
  // A valid index implies m_nSize > 0, so back() exists.
  m_arrNames.back().clear();
}

QString CRecentFileList::GetDisplayName(int nIndex) const {
  // The index isn't checked here; callers must keep it below GetCount().
  const QString path = QtPath(m_arrNames[static_cast<size_t>(nIndex)]);
  const QFileInfo info(path);
  if (info.absolutePath() == QDir::currentPath()) return info.fileName();
  if (path.size() <= m_nMaxDispLen) return path;
  // Leave out folders after the root until it fits; at worst the name alone.
  QStringList parts = path.split(QLatin1Char('/'));
  const QString name = parts.takeLast();
  const QString root = parts.isEmpty() ? QString() : parts.takeFirst();
  // With a limit of 17, /data/work/old/a.bmp (20 characters) first becomes /.../work/old/a.bmp
  // (19), then /.../old/a.bmp (14), which fits. At least one folder is always left out.
  while (!parts.isEmpty()) {
    parts.removeFirst();
    const QString candidate =
        root + QStringLiteral("/.../") + (parts.isEmpty() ? QString() : parts.join('/') + '/') + name;
    if (candidate.size() <= m_nMaxDispLen) return candidate;
  }
  return name;
}

void CRecentFileList::ReadList() {
  QSettings profile = OpenProfile();
  profile.beginGroup(QtText(m_strSection));
  for (int i = 0; i < m_nSize; ++i) {
    // Slots count from 0 but keys from 1, so the format File%d reads File1 first. WriteList must
    // number them the same way.
    const QString key = QString::asprintf(m_strEntryFormat.c_str(), i + 1);
    m_arrNames[static_cast<size_t>(i)] = FromQtPath(profile.value(key).toString());
  }
  // Entries after a gap are not shown; close the gaps.
  std::vector<std::string> names;
  for (const std::string& name : m_arrNames) {
    if (!name.empty()) names.push_back(name);
  }
  // The vector goes back to its fixed length, because the other methods index up to m_nSize
  // without asking its size.
  names.resize(static_cast<size_t>(m_nSize));
  m_arrNames = names;
}

void CRecentFileList::WriteList() const {
  QSettings profile = OpenProfile();
  // The whole group is removed first; otherwise keys of a formerly longer list would survive and
  // return at the next read.
  profile.remove(QtText(m_strSection));
  profile.beginGroup(QtText(m_strSection));
  for (int i = 0; i < m_nSize; ++i) {
    const std::string& name = m_arrNames[static_cast<size_t>(i)];
    if (name.empty()) continue;
    profile.setValue(QString::asprintf(m_strEntryFormat.c_str(), i + 1), QtPath(name));
  }
  profile.endGroup();
  profile.sync();
}

// --- The application ---

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char* lpszAppName) {
  // With a null name the title comes from the string resources. If they aren't registered yet the
  // name stays empty, and AfxWinMain asks again.
  m_strAppName = lpszAppName ? lpszAppName : FromQtText(LoadStringResource(AFX_IDS_APP_TITLE));
  g_pApp = this;
  AfxSetAppTitle(m_strAppName.c_str());
  // Opens and saves run beside the window, which keeps painting meanwhile.
  m_pPreviousLongWorkRunner = InstallLongWorkRunner(&RunOffUiThread);
}

CWinApp::~CWinApp() {
  // Documents close while their templates still exist, and the queue is flushed once the frame and
  // templates are gone, so that whatever their destruction deferred is deleted too. After
  // AfxWinMain the main window is already null and the frame step is skipped.
  CloseAllDocuments();
  if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) {
    delete frame;
    m_pMainWnd = nullptr;
  }
  m_templates.clear();
  AfxFlushDeferredDeletes();
  InstallLongWorkRunner(m_pPreviousLongWorkRunner);
  if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() {
  SaveStdProfileSettings();
  return 0;
}

int CWinApp::Run() { return QApplication::exec(); }

void CWinApp::SetRegistryKey(const char* lpszRegistryKey) { m_strRegistryKey = lpszRegistryKey ? lpszRegistryKey : ""; }

QString CWinApp::GetProfilePath() const { return OpenProfile().fileName(); }

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
  // A count of 0 leaves no list at all: nothing is recorded and the recent-file commands have no
  // handler.
  m_pRecentFileList.reset();
  if (nMaxMRU == 0) return;
  m_pRecentFileList = std::make_unique<CRecentFileList>(0, "Recent File List", "File%d", static_cast<int>(nMaxMRU));
  m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings() {
  if (m_pRecentFileList) m_pRecentFileList->WriteList();
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
  // Takes ownership, so the template must come from new and not be deleted by the caller. The
  // order of registration matters: it settles ties in OpenDocumentFile and orders the filters of
  // the open dialog.
  if (pTemplate) m_templates.emplace_back(pTemplate);
}

void CWinApp::AddToRecentFileList(const char* lpszPathName) {
  if (!m_pRecentFileList) return;
  m_pRecentFileList->Add(lpszPathName);
  // Written at once, so that a crash loses no entry.
  m_pRecentFileList->WriteList();
}

CDocument* CWinApp::OpenDocumentFile(const char* lpszFileName) {
  if (!lpszFileName || m_templates.empty()) return nullptr;
  // Matching uses the full path, so a relative and an absolute spelling of one file find the same
  // open document.
  const std::string path = FullPath(lpszFileName);
  CDocTemplate* best = nullptr;
  CDocument* openDocument = nullptr;
  // The comparison below is strict, so a template that answers noAttempt is never chosen; if all
  // do, best stays null and the open fails.
  CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
  for (const auto& docTemplate : m_templates) {
    CDocument* match = nullptr;
    const CDocTemplate::Confidence confidence = docTemplate->MatchDocType(path.c_str(), match);
    // The first template of the highest confidence wins.
    if (confidence > bestMatch) {
      bestMatch = confidence;
      best = docTemplate.get();
      if (confidence == CDocTemplate::yesAlreadyOpen) openDocument = match;
    }
    if (confidence == CDocTemplate::yesAlreadyOpen) break;
  }
  if (openDocument) {
    // An open document isn't read again; its first frame comes to the front.
    const std::vector<CMDIChildWnd*> frames = best->GetFrames(openDocument);
    if (!frames.empty()) frames.front()->MDIActivate();
    return openDocument;
  }
  if (!best) return nullptr;
  // The object lives until the return, so it spans the template's whole opening work.
  const CBusyCommand command;
  CBusyCommand::ShowBusy();
  return best->OpenDocumentFile(path.c_str());
}

void CWinApp::OpenStartupFiles() {
  const std::vector<std::string> files = std::move(m_startupFiles);
  // A moved-from vector has no guaranteed content. Clearing it makes sure a second call opens
  // nothing twice.
  m_startupFiles.clear();
  for (const std::string& file : files) {
    // The open dialog lets only an existing file through; a missing one would only leave an
    // empty window and a dead entry in the recent-file list.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
      const std::string program = FromQtText(QCoreApplication::applicationName());
      std::fprintf(stderr, "%s: %s: no such file\n", program.c_str(), file.c_str());
      continue;
    }
    OpenDocumentFile(file.c_str());
  }
}

void CWinApp::CloseAllDocuments() {
  for (const auto& docTemplate : m_templates) docTemplate->CloseAllDocuments();
}

void CWinApp::OnFileNew() {
  if (m_templates.empty()) return;
  CDocTemplate* chosen = m_templates.front().get();
  // The choice is offered only when there is one to make. Cancelling it creates no document.
  if (m_templates.size() > 1) {
    std::vector<CDocTemplate*> templates;
    for (const auto& docTemplate : m_templates) templates.push_back(docTemplate.get());
    CNewTypeDlg dialog(templates);
    if (dialog.DoModal() != IDOK || !dialog.m_pSelectedTemplate) return;
    chosen = dialog.m_pSelectedTemplate;
  }
  chosen->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
  // One filter per template in registration order, then every file.
  std::string filter;
  for (const auto& docTemplate : m_templates) {
    CString name, ext;
    // A template lacking either string gets no filter of its own. A name of "Picture" with
    // extension ".bmp" adds "Picture|*.bmp|".
    if (!docTemplate->GetDocString(name, CDocTemplate::filterName) ||
        !docTemplate->GetDocString(ext, CDocTemplate::filterExt)) {
      continue;
    }
    filter += name.str() + "|*" + ext.str() + "|";
  }
  // Names and patterns alternate between bars, and the double bar ends the list.
  filter += "所有文件 (*.*)|*.*||";
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter.c_str());
  if (dialog.DoModal() != IDOK) return;
  OpenDocumentFile(dialog.GetPathName());
}

BOOL CWinApp::OnOpenRecentFile(UINT nID) {
  if (!m_pRecentFileList) return FALSE;
  // The cast comes before the subtraction, so an id below the range gives a negative index instead
  // of a huge unsigned one.
  const int index = static_cast<int>(nID) - ID_FILE_MRU_FILE1;
  if (index < 0 || index >= m_pRecentFileList->GetCount()) return FALSE;
  // A copy, so that the name stays valid if the list changes while the file opens.
  const std::string path = (*m_pRecentFileList)[index];
  if (!OpenDocumentFile(path.c_str())) {
    m_pRecentFileList->Remove(index);
    m_pRecentFileList->WriteList();
  }
  // A failed open still counts as handled: the entry is dropped and the command goes no further.
  return TRUE;
}

void CWinApp::OnAppExit() {
  // Exit takes the same route as closing the main frame.
  if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) frame->OnClose();
}

BOOL CWinApp::OnCmdMsg(UINT nID) {
  // The recent-file ids are a range served by one method, so they are caught before the message
  // map is searched.
  if (nID >= ID_FILE_MRU_FILE1 && nID <= ID_FILE_MRU_LAST) return OnOpenRecentFile(nID);
  return CCmdTarget::OnCmdMsg(nID);
}

BOOL CWinApp::HasCommandHandler(UINT nID) const {
  if (nID >= ID_FILE_MRU_FILE1 && nID <= ID_FILE_MRU_LAST) {
    // Only slots that hold a name count as handled. The range test above keeps the unsigned
    // subtraction from wrapping.
    return m_pRecentFileList && static_cast<int>(nID - ID_FILE_MRU_FILE1) < m_pRecentFileList->GetCount();
  }
  return CCmdTarget::HasCommandHandler(nID);
}

int AfxWinMain(int argc, char** argv) {
  // Only the program's name reaches Qt: the program reads its command line itself.
  int qtArgc = argc > 0 ? 1 : 0;
  // QApplication keeps references to both variables, so they are declared before it and outlive
  // it.
  char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  QApplication application(qtArgc, qtArgv);
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  // The application object is built before main registers the resources; its name is read
  // here, as the class library reads it when the program starts.
  if (app->m_strAppName.empty()) {
    app->m_strAppName = FromQtText(LoadStringResource(AFX_IDS_APP_TITLE));
    AfxSetAppTitle(app->m_strAppName.c_str());
  }
  CQtHost qtHost;
  CWaitCursorHost host(qtHost);
  // Locals are destroyed in reverse order, so the installed host is withdrawn before the two host
  // objects go.
  ScopedHost installed(host);
  int result = 0;
  // When InitInstance fails, no file is opened and no event loop runs, but ExitInstance and the
  // cleanup still do.
  if (app->InitInstance()) {
    app->OpenStartupFiles();
    result = app->Run();
  }
  const int exitCode = app->ExitInstance();
  // Windows go before the Qt application does; the application object itself outlives main.
  app->CloseAllDocuments();
  delete app->m_pMainWnd;
  // The application's destructor runs later and would otherwise delete the window again.
  app->m_pMainWnd = nullptr;
  AfxFlushDeferredDeletes();
  // No event loop is running any more, so objects given to deleteLater are deleted only by sending
  // these events by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // A non-zero result of the event loop takes precedence: 0 and 3 return 3, while 2 and 3 return
  // 2.
  return result != 0 ? result : exitCode;
}
