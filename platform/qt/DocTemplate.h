// Document templates: one per kind of document, naming its document, frame and view classes and
// the resource (menu, document string, icon) they share. A multiple-document template keeps any
// number of open documents.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/CString.h"
#include "platform/dialog/Dialog.h"
#include "platform/dialog/DocString.h"
#include "platform/dialog/Document.h"
#include "platform/qt/ListBox.h"
#include "platform/qt/RuntimeClass.h"

class CFrameWnd;
class CMDIChildWnd;
class CView;

class CDocTemplate : public CCmdTarget {
 public:
  using DocStringIndex = ::DocStringIndex;
  using enum ::DocStringIndex;  // CDocTemplate::filterExt, as the class library spells them
  enum Confidence {
    noAttempt,
    maybeAttemptForeign,
    maybeAttemptNative,
    yesAttemptForeign,
    yesAttemptNative,
    yesAlreadyOpen
  };

  CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
               const CRuntimeClass* pViewClass);
  ~CDocTemplate() override;

  UINT GetResourceId() const { return m_nIDResource; }
  // Field `index` of document string m_nIDResource; FALSE when it is empty.
  BOOL GetDocString(CString& rString, DocStringIndex index) const;
  // An open document with this path: yesAlreadyOpen; the path's extension equal to the filter
  // extension, letter case aside: yesAttemptNative; anything else: yesAttemptForeign.
  virtual Confidence MatchDocType(const char* lpszPathName, CDocument*& rpDocMatch) const;

  // Opens the file in a new document, frame and view (null: an empty new document).
  virtual CDocument* OpenDocumentFile(const char* lpszPathName, BOOL bMakeVisible = TRUE) = 0;
  virtual void CloseAllDocuments();

  CDocument* CreateNewDocument();
  CMDIChildWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
  void InitialUpdateFrame(CMDIChildWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);

  std::vector<CDocument*> GetDocuments() const;
  // The frames that show a document, in the order they were made.
  std::vector<CMDIChildWnd*> GetFrames(const CDocument* pDoc) const;
  // Closes every frame of the document and deletes it.
  void CloseDocument(CDocument* pDoc);
  // A frame of the document has gone; the document goes with its last frame.
  void FrameDestroyed(CMDIChildWnd* pFrame);

 protected:
  struct OpenDocument {
    std::unique_ptr<CDocument> document;
    std::vector<CMDIChildWnd*> frames;
    int nextWindow = 1;
  };
  OpenDocument* Find(const CDocument* pDoc);
  const OpenDocument* Find(const CDocument* pDoc) const;

  UINT m_nIDResource;
  const CRuntimeClass* m_pDocClass;
  const CRuntimeClass* m_pFrameClass;
  const CRuntimeClass* m_pViewClass;
  std::vector<OpenDocument> m_docList;
  int m_nUntitledCount = 0;
};

class CMultiDocTemplate : public CDocTemplate {
 public:
  using CDocTemplate::CDocTemplate;
  CDocument* OpenDocumentFile(const char* lpszPathName, BOOL bMakeVisible = TRUE) override;
};

// New with more than one template: the user picks one by its file-new name.
class CNewTypeDlg : public CDialog, public IListBoxOwner {
 public:
  static constexpr UINT IDD = 30721;
  static constexpr int IDC_LISTBOX = 100;
  explicit CNewTypeDlg(const std::vector<CDocTemplate*>& templates, CWnd* pParent = nullptr);

  BOOL OnInitDialog() override;
  void OnOK() override;

  std::vector<std::string> ListItems(int nID) const override;
  int GetCurSel(int nID) const override;
  void SetCurSel(int nID, int nIndex) override;
  void DoubleClicked(int nID) override;

  CDocTemplate* m_pSelectedTemplate = nullptr;

 private:
  std::vector<CDocTemplate*> m_templates;  // those with a file-new name, in registration order
  int m_nCurSel = -1;
};
