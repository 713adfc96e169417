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
// target format has one, writes image with the writer that the name's exact extension picks
// (SaveImage), then shows the boxes of its result. The image and the document are left as they
// were.
void SaveImageAs(CDibImage& image);

// What the five documents share: the image, no serialisation, and Save As (one message map
// serves all five). Each document class adds only the reader that opens its format.
class CImageDoc : public CDocument {
 public:
  void Serialize(CArchive& ar) override;
  BOOL OnNewDocument() override;
  // Whether the picture opened was decoded from a cut stream (JPG on either library, JPP): its
  // reader needed data past the end of the file or past a marker.
  bool IsInputCut() const { return m_image.IsInputCut(); }
  bool IsInputCutAtMarker() const { return m_image.IsInputCutAtMarker(); }

  CDibImage m_image;

 protected:
  void OnFileSaveAs();
  DECLARE_MESSAGE_MAP()
};

class CBmpDoc : public CImageDoc {
 public:
  static std::unique_ptr<CDocument> CreateObject() { return std::make_unique<CBmpDoc>(); }
  BOOL OnOpenDocument(const char* lpszPathName) override;
};

class CJpgDoc : public CImageDoc {
 public:
  static std::unique_ptr<CDocument> CreateObject() { return std::make_unique<CJpgDoc>(); }
  BOOL OnOpenDocument(const char* lpszPathName) override;
};

class CJppDoc : public CImageDoc {
 public:
  static std::unique_ptr<CDocument> CreateObject() { return std::make_unique<CJppDoc>(); }
  BOOL OnOpenDocument(const char* lpszPathName) override;
};

class CJpcDoc : public CImageDoc {
 public:
  static std::unique_ptr<CDocument> CreateObject() { return std::make_unique<CJpcDoc>(); }
  BOOL OnOpenDocument(const char* lpszPathName) override;
};

class CJp2Doc : public CImageDoc {
 public:
  static std::unique_ptr<CDocument> CreateObject() { return std::make_unique<CJp2Doc>(); }
  BOOL OnOpenDocument(const char* lpszPathName) override;
};

// The image of any of the five documents; null for another kind of document.
CDibImage* GetDocumentImage(CDocument* pDoc);
