#include "image/Documents.h"

#include "dialogs/QualityDlg.h"
#include "dialogs/RatioDlg.h"
#include "platform/FileDialog.h"
#include "platform/Host.h"
#include "platform/Mbs.h"

namespace {

enum class SaveTarget { bmp, jpg, jpp, jpeg2000, unsupported };

// Exact, case-sensitive: "Bmp" or "jpeg" are not accepted.
SaveTarget TargetOfExtension(const CString& ext) {
  static const struct {
    const char* ext;
    SaveTarget target;
  } kTargets[] = {
      {"bmp", SaveTarget::bmp},      {"BMP", SaveTarget::bmp},      {"jpg", SaveTarget::jpg},
      {"JPG", SaveTarget::jpg},      {"jpp", SaveTarget::jpp},      {"JPP", SaveTarget::jpp},
      {"jpc", SaveTarget::jpeg2000}, {"JPC", SaveTarget::jpeg2000}, {"jp2", SaveTarget::jpeg2000},
      {"JP2", SaveTarget::jpeg2000},
  };
  const auto* extension = reinterpret_cast<const unsigned char*>(static_cast<const char*>(ext));
  for (const auto& row : kTargets) {
    if (_mbscmp(extension, reinterpret_cast<const unsigned char*>(row.ext)) == 0) return row.target;
  }
  return SaveTarget::unsupported;
}

}  // namespace

void SaveImageAs(CDibImage& image) {
  CFileDialog dlg(FALSE, "bmp", "tmp", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kSaveAsFilter, nullptr);
  if (dlg.DoModal() != IDOK) return;
  const CString path = dlg.GetPathName();
  const CString ext = dlg.GetFileExt();
  switch (TargetOfExtension(ext)) {
    case SaveTarget::bmp:
      image.SaveBmp(path);
      break;
    case SaveTarget::jpg: {
      // How the dialog was closed does not matter: Escape leaves the preset.
      CQualityDlg qualityDlg;
      qualityDlg.DoModal();
      image.SaveJpeg(path, qualityDlg.m_nQuality);
      break;
    }
    case SaveTarget::jpp:
      image.SaveJpp(path);
      break;
    case SaveTarget::jpeg2000: {
      CRatioDlg ratioDlg;
      ratioDlg.DoModal();
      image.SaveJpeg2000(path, ratioDlg.m_nRatio);
      break;
    }
    case SaveTarget::unsupported:
      AfxMessageBox("unsupported file type !", MB_OK);
      break;
  }
}

// --- CImageDoc ---

BEGIN_MESSAGE_MAP(CImageDoc, CDocument)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

void CImageDoc::Serialize(CArchive& /*ar*/) {}
BOOL CImageDoc::OnNewDocument() { return CDocument::OnNewDocument() ? TRUE : FALSE; }
void CImageDoc::OnFileSaveAs() { SaveImageAs(m_image); }

// --- the five readers ---

BOOL CBmpDoc::OnOpenDocument(const char* lpszPathName) {
  m_image.LoadBmp(lpszPathName);
  return TRUE;
}
BOOL CJpgDoc::OnOpenDocument(const char* lpszPathName) {
  m_image.LoadJpeg(CString(lpszPathName));
  return TRUE;
}
BOOL CJppDoc::OnOpenDocument(const char* lpszPathName) {
  m_image.LoadJpp(lpszPathName);
  return TRUE;
}
BOOL CJpcDoc::OnOpenDocument(const char* lpszPathName) {
  m_image.LoadJpeg2000(lpszPathName);
  return TRUE;
}
BOOL CJp2Doc::OnOpenDocument(const char* lpszPathName) {
  m_image.LoadJpeg2000(lpszPathName);
  return TRUE;
}

CDibImage* GetDocumentImage(CDocument* pDoc) {
  auto* doc = dynamic_cast<CImageDoc*>(pDoc);
  return doc ? &doc->m_image : nullptr;
}
