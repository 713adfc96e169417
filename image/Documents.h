// The five document classes, one per file format. Each holds the image of one file, fills it
// from the file through its format's reader when opened, and carries Save As, which writes the
// image under whichever of the five formats the typed extension names.
#pragma once

#include <memory>

#include "image/DibImage.h"
#include "platform/dialog/Document.h"

// The save dialog's filter: five entries; the third description begins with two tabs.
inline constexpr const char* kSaveAsFilter =
    "BMP Files (*.bmp)|*.bmp|JPG Files (*.jpg)|*.jpg|\t\tJPP Files (*.jpp)|*.jpp|"
    "JPC Files (*.jpc)|*.jpc|JP2 Files (*.jp2)|*.jp2||";

// Save As, the same for every document: asks for a name, then for the quality or ratio where the
// target format has one, and writes image with the writer that the name's exact extension picks.
// The image and the document are left as they were.
void SaveImageAs(CDibImage& image);

class CBmpDoc : public CDocument {
 public:
  static std::unique_ptr<CDocument> CreateObject() { return std::make_unique<CBmpDoc>(); }
  void Serialize(CArchive& ar) override;
  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(const char* lpszPathName) override;

  CDibImage m_image;

 protected:
  void OnFileSaveAs();
  DECLARE_MESSAGE_MAP()
};

class CJpgDoc : public CDocument {
 public:
  static std::unique_ptr<CDocument> CreateObject() { return std::make_unique<CJpgDoc>(); }
  void Serialize(CArchive& ar) override;
  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(const char* lpszPathName) override;

  CDibImage m_image;

 protected:
  void OnFileSaveAs();
  DECLARE_MESSAGE_MAP()
};

class CJppDoc : public CDocument {
 public:
  static std::unique_ptr<CDocument> CreateObject() { return std::make_unique<CJppDoc>(); }
  void Serialize(CArchive& ar) override;
  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(const char* lpszPathName) override;

  CDibImage m_image;

 protected:
  void OnFileSaveAs();
  DECLARE_MESSAGE_MAP()
};

class CJpcDoc : public CDocument {
 public:
  static std::unique_ptr<CDocument> CreateObject() { return std::make_unique<CJpcDoc>(); }
  void Serialize(CArchive& ar) override;
  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(const char* lpszPathName) override;

  CDibImage m_image;

 protected:
  void OnFileSaveAs();
  DECLARE_MESSAGE_MAP()
};

class CJp2Doc : public CDocument {
 public:
  static std::unique_ptr<CDocument> CreateObject() { return std::make_unique<CJp2Doc>(); }
  void Serialize(CArchive& ar) override;
  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(const char* lpszPathName) override;

  CDibImage m_image;

 protected:
  void OnFileSaveAs();
  DECLARE_MESSAGE_MAP()
};

// The image of any of the five documents; null for another kind of document.
CDibImage* GetDocumentImage(CDocument* pDoc);
