/*
 * Keeps the open documents of one type and builds each with its frame and view from runtime
 * classes. Opening has a fixed order: create the document, create its frame, fill the document,
 * then run the view's initial update. The document list owns the documents but only points to the
 * frames. Closing therefore destroys the frames, and FrameDestroyed drops the document when its
 * last frame has gone. The chooser at the end offers the templates that have a name for New.
 */
#include "platform/qt/DocTemplate.h"

#include <QStringList>
#include <algorithm>
#include <cstring>

#include "platform/PathParts.h"
#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/QtResources.h"
#include "platform/qt/QtText.h"
#include "platform/qt/View.h"
#include "platform/qt/WinApp.h"

CDocTemplate::CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                           const CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass) {}

// The documents' close handlers capture this template, so the documents are closed while it still
// exists.
CDocTemplate::~CDocTemplate() { CloseAllDocuments(); }

BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const {
  rString = CString(FromQtText(StringField(m_nIDResource, static_cast<int>(index))));
  // An empty field counts as absent; MatchDocType and the New chooser rely on this to skip a
  // missing filter or name.
  return rString.IsEmpty() ? FALSE : TRUE;
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(const char* lpszPathName, CDocument*& rpDocMatch) const {
  rpDocMatch = nullptr;
  const std::string path = lpszPathName ? lpszPathName : "";
  for (const OpenDocument& open : m_docList) {
    // Paths are compared as plain text, so another spelling of the same file does not count as
    // open.
    if (open.document->GetPathName().str() == path) {
      rpDocMatch = open.document.get();
      return yesAlreadyOpen;
    }
  }
  CString filterExt;
  if (GetDocString(filterExt, CDocTemplate::filterExt)) {
    const std::string ext = ExtensionOf(path);
    if (!ext.empty() && ExtensionsMatch("." + ext, filterExt.str())) {
      return yesAttemptNative;
    }
  }
  // No path is refused: one with another extension, or none, still gets this answer.
  return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument() {
  CCmdTarget* object = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
  auto* document = dynamic_cast<CDocument*>(object);
  if (!document) {
    // An object of the wrong class has no owner yet, so it is deleted here; with no object at all
    // this does nothing.
    delete object;
    return nullptr;
  }
  document->m_onClose = [this](CDocument& doc) { CloseDocument(&doc); };
  document->m_onAddToRecentFiles = [](const char* path) {
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(path);
  };
  // From here the list owns the document and the returned pointer only borrows it. The 1 is the
  // number its first window will get.
  m_docList.push_back(OpenDocument{std::unique_ptr<CDocument>(document), {}, 1});
  return document;
}

CDocTemplate::OpenDocument* CDocTemplate::Find(const CDocument* pDoc) {
  for (OpenDocument& open : m_docList) {
    if (open.document.get() == pDoc) return &open;
  }
  return nullptr;
}

const CDocTemplate::OpenDocument* CDocTemplate::Find(const CDocument* pDoc) const {
  for (const OpenDocument& open : m_docList) {
    if (open.document.get() == pDoc) return &open;
  }
  return nullptr;
}

CMDIChildWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* /*pOther*/) {
  CWinApp* app = AfxGetApp();
  auto* mainFrame = app ? dynamic_cast<CMDIFrameWnd*>(app->m_pMainWnd) : nullptr;
  OpenDocument* open = Find(pDoc);
  // A frame needs the MDI main window as its parent and a document that is in this template's
  // list.
  if (!mainFrame || !open) return nullptr;
  CCmdTarget* object = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
  auto* frame = dynamic_cast<CMDIChildWnd*>(object);
  if (!frame) {
    delete object;
    return nullptr;
  }
  CCreateContext context;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pCurrentDoc = pDoc;
  context.m_pNewDocTemplate = this;
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, mainFrame, &context)) {
    delete frame;
    return nullptr;
  }
  // The frame is listed only after it has loaded. Window numbers are not reused: with windows 1
  // and 2 open, closing 2 and opening another gives 3.
  open->frames.push_back(frame);
  frame->SetWindowNumber(open->nextWindow++);
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CMDIChildWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
  if (CView* view = pFrame->GetActiveView()) view->OnInitialUpdate();
  // Every frame of the document gets a new title, not just the added one, and this happens before
  // the frame is activated.
  for (CMDIChildWnd* frame : GetFrames(pDoc)) frame->OnUpdateFrameTitle();
  if (bMakeVisible) pFrame->ActivateFrame();
}

std::vector<CDocument*> CDocTemplate::GetDocuments() const {
  std::vector<CDocument*> documents;
  for (const OpenDocument& open : m_docList) documents.push_back(open.document.get());
  return documents;
}

std::vector<CMDIChildWnd*> CDocTemplate::GetFrames(const CDocument* pDoc) const {
  const OpenDocument* open = Find(pDoc);
  return open ? open->frames : std::vector<CMDIChildWnd*>();
}

void CDocTemplate::CloseDocument(CDocument* pDoc) {
  OpenDocument* open = Find(pDoc);
  if (!open) return;
  // Each frame's destruction reports back through FrameDestroyed; the document goes with the last.
  const std::vector<CMDIChildWnd*> frames = open->frames;
  // With no frame, nothing would report back through FrameDestroyed, so the entry is removed here.
  // OpenDocumentFile gets here when it can't make a frame.
  if (frames.empty()) {
    for (auto it = m_docList.begin(); it != m_docList.end(); ++it) {
      if (it->document.get() != pDoc) continue;
      it->document->DeleteContents();
      // The document is released before the erase, or the unique_ptr would delete it while its own
      // OnCloseDocument may still be running.
      AfxDeferDelete(it->document.release());
      m_docList.erase(it);
      break;
    }
    return;
  }
  // Loops over the copy, because FrameDestroyed shrinks the real list and finally erases the entry
  // that open points to.
  for (CMDIChildWnd* frame : frames) frame->DestroyWindow();
}

void CDocTemplate::FrameDestroyed(CMDIChildWnd* pFrame) {
  if (!pFrame) return;
  // The owning document is found by searching each entry, so a frame that is not listed here
  // changes nothing.
  for (auto it = m_docList.begin(); it != m_docList.end(); ++it) {
    auto& frames = it->frames;
    const auto found = std::find(frames.begin(), frames.end(), pFrame);
    if (found == frames.end()) continue;
    frames.erase(found);
    if (frames.empty()) {
      // The document may be running the command that closed it: it is deleted once that returns.
      it->document->DeleteContents();
      AfxDeferDelete(it->document.release());
      m_docList.erase(it);
    } else {
      for (CMDIChildWnd* frame : frames) frame->OnUpdateFrameTitle();
    }
    return;
  }
}

// Takes the front entry each time because closing erases entries. The loop can end only if
// DestroyWindow has reported to FrameDestroyed for each frame.
void CDocTemplate::CloseAllDocuments() {
  while (!m_docList.empty()) CloseDocument(m_docList.front().document.get());
}

// A null path means a new untitled document. Null comes back on failure, and by then the half-made
// document has been closed again.
CDocument* CMultiDocTemplate::OpenDocumentFile(const char* lpszPathName, BOOL bMakeVisible) {
  CDocument* document = CreateNewDocument();
  if (!document) return nullptr;
  CMDIChildWnd* frame = CreateNewFrame(document, nullptr);
  if (!frame) {
    CloseDocument(document);
    return nullptr;
  }
  if (!lpszPathName) {
    // An untitled document: the document name and a running number.
    CString name;
    GetDocString(name, docName);
    const std::string title =
        (name.IsEmpty() ? std::string("Untitled") : name.str()) + std::to_string(m_nUntitledCount + 1);
    // Set before OnNewDocument so that an override can already see the title; with "Doc" as the
    // name, the first one is "Doc1".
    document->SetTitle(title.c_str());
    if (!document->OnNewDocument()) {
      frame->DestroyWindow();
      return nullptr;
    }
    // The platform document's New empties the title with the rest of the document.
    if (document->GetTitle().IsEmpty()) document->SetTitle(title.c_str());
    // Counted only after success, so a failed New uses up no number.
    ++m_nUntitledCount;
  } else {
    if (!document->OnOpenDocument(lpszPathName)) {
      // Destroying the only frame also disposes of the document, through FrameDestroyed.
      frame->DestroyWindow();
      return nullptr;
    }
    // Comes after the successful read, so a file that fails to open never enters the recent-file
    // list.
    document->SetPathName(lpszPathName);
  }
  InitialUpdateFrame(frame, document, bMakeVisible);
  return document;
}

// --- The New chooser ---

namespace {

// Built on first use and then shared. The controls keep a margin of 7 units: the buttons end at
// 132 + 41 = 173 of 180, the list at 18 + 53 = 71 of 78.
const DialogTemplate& NewTypeTemplate() {
  static const DialogTemplate newType{
      CNewTypeDlg::IDD,
      "新建",
      "宋体",
      9,
      0,
      0,
      180,
      78,
      DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
      {
          {WC_STATIC, IDC_STATIC, "新建(&N)", 7, 7, 120, 9, WS_CHILD | WS_VISIBLE | SS_LEFT},
          {"ListBox", CNewTypeDlg::IDC_LISTBOX, "", 7, 18, 118, 53, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
          {WC_BUTTON, IDOK, "确定", 132, 18, 41, 14, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
          {WC_BUTTON, IDCANCEL, "取消", 132, 37, 41, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
      }};
  return newType;
}

}  // namespace

CNewTypeDlg::CNewTypeDlg(const std::vector<CDocTemplate*>& templates, CWnd* pParent)
    : CDialog(NewTypeTemplate(), pParent) {
  for (CDocTemplate* docTemplate : templates) {
    CString name;
    // Templates without a New name are left out, so a list index refers to m_templates and not to
    // the vector passed in.
    if (docTemplate->GetDocString(name, CDocTemplate::fileNewName)) m_templates.push_back(docTemplate);
  }
}

BOOL CNewTypeDlg::OnInitDialog() {
  // The first entry is preselected before the base class initialises the dialog; -1 means there is
  // nothing to choose.
  m_nCurSel = m_templates.empty() ? -1 : 0;
  return CDialog::OnInitDialog();
}

void CNewTypeDlg::OnOK() {
  // The choice is stored before the base class handles OK. It is null when nothing is selected, so
  // IDOK alone does not promise a template.
  m_pSelectedTemplate = m_nCurSel >= 0 && m_nCurSel < static_cast<int>(m_templates.size())
                            ? m_templates[static_cast<size_t>(m_nCurSel)]
                            : nullptr;
  CDialog::OnOK();
}

// Items follow the order of m_templates, which lets OnOK use the selected row as an index.
std::vector<std::string> CNewTypeDlg::ListItems(int nID) const {
  std::vector<std::string> items;
  if (nID != IDC_LISTBOX) return items;
  for (CDocTemplate* docTemplate : m_templates) {
    CString name;
    docTemplate->GetDocString(name, CDocTemplate::fileNewName);
    items.push_back(name.str());
  }
  return items;
}

int CNewTypeDlg::GetCurSel(int nID) const { return nID == IDC_LISTBOX ? m_nCurSel : -1; }

void CNewTypeDlg::SetCurSel(int nID, int nIndex) {
  // -1 clears the selection; an index out of range is ignored and the old selection stays.
  if (nID == IDC_LISTBOX && nIndex >= -1 && nIndex < static_cast<int>(m_templates.size())) m_nCurSel = nIndex;
}

void CNewTypeDlg::DoubleClicked(int nID) {
  // Acts as a click on OK and takes the selection that SetCurSel stored last.
  if (nID == IDC_LISTBOX) ClickButton(IDOK);
}
