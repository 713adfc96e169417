#include "image/Documents.h"

#include "dialogs/QualityDlg.h"
#include "dialogs/RatioDlg.h"
#include "image/ImageOperations.h"
#include "image/JpegLib.h"
#include "platform/FileDialog.h"
#include "platform/LongWork.h"

void SaveImageAs(CDibImage& image) {
  CFileDialog dlg(FALSE, "bmp", "tmp", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kSaveAsFilter, nullptr);
  if (dlg.DoModal() != IDOK) return;
  SaveRequest request;
  request.path = dlg.GetPathName().str();
  request.format = SaveFormatOfExtension(dlg.GetFileExt());
  request.library = JpegLibraryOf(g_nJpegLib);
  request.threads = OpenJpegThreads();
  // How a settings dialog was closed does not matter: Escape leaves the preset.
  if (request.format == ImageFormat::jpg) {
    CQualityDlg qualityDlg;
    qualityDlg.DoModal();
    request.quality = qualityDlg.m_nQuality;
  } else if (request.format == ImageFormat::jpeg2000) {
    CRatioDlg ratioDlg;
    ratioDlg.DoModal();
    request.ratio = ratioDlg.m_nRatio;
  }
  request.showAsRaised = true;
  // The encoding and writing are long work; the dialogs above stay with the caller.
  RunLongWork([&] { SaveImage(image, request); });
}

// --- CImageDoc ---

BEGIN_MESSAGE_MAP(CImageDoc, CDocument)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

void CImageDoc::Serialize(CArchive& /*ar*/) {}
BOOL CImageDoc::OnNewDocument() { return CDocument::OnNewDocument() ? TRUE : FALSE; }
void CImageDoc::OnFileSaveAs() { SaveImageAs(m_image); }

// --- the five readers ---

namespace {

// Opens the file into the document's image, the readers' boxes shown as they are raised.
BOOL OpenInto(CDibImage& image, const char* path, ImageFormat format) {
  OpenRequest request;
  request.path = path ? path : "";
  request.format = format;
  request.library = JpegLibraryOf(g_nJpegLib);
  request.threads = OpenJpegThreads();
  request.showAsRaised = true;
  bool opensWindow = false;
  RunLongWork([&] { opensWindow = OpenImage(image, request).opensWindow; });
  return opensWindow ? TRUE : FALSE;
}

}  // namespace

BOOL CBmpDoc::OnOpenDocument(const char* lpszPathName) { return OpenInto(m_image, lpszPathName, ImageFormat::bmp); }
// The JPEG readers say why a file is refused, and the window opens empty behind their boxes.
BOOL CJpgDoc::OnOpenDocument(const char* lpszPathName) { return OpenInto(m_image, lpszPathName, ImageFormat::jpg); }
BOOL CJppDoc::OnOpenDocument(const char* lpszPathName) { return OpenInto(m_image, lpszPathName, ImageFormat::jpp); }
BOOL CJpcDoc::OnOpenDocument(const char* lpszPathName) {
  return OpenInto(m_image, lpszPathName, ImageFormat::jpeg2000);
}
BOOL CJp2Doc::OnOpenDocument(const char* lpszPathName) {
  return OpenInto(m_image, lpszPathName, ImageFormat::jpeg2000);
}

CDibImage* GetDocumentImage(CDocument* pDoc) {
  auto* doc = dynamic_cast<CImageDoc*>(pDoc);
  return doc ? &doc->m_image : nullptr;
}
