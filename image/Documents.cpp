#include "image/Documents.h"

#include "dialogs/QualityDlg.h"
#include "dialogs/RatioDlg.h"
#include "platform/File.h"
#include "platform/FileDialog.h"
#include "platform/Host.h"
#include "platform/Mbs.h"

SaveTarget SaveTargetOfExtension(const char* ext) {
  static const struct {
    const char* ext;
    SaveTarget target;
  } kTargets[] = {
      {"bmp", SaveTarget::bmp},      {"BMP", SaveTarget::bmp},      {"jpg", SaveTarget::jpg},
      {"JPG", SaveTarget::jpg},      {"jpp", SaveTarget::jpp},      {"JPP", SaveTarget::jpp},
      {"jpc", SaveTarget::jpeg2000}, {"JPC", SaveTarget::jpeg2000}, {"jp2", SaveTarget::jpeg2000},
      {"JP2", SaveTarget::jpeg2000},
  };
  const auto* extension = reinterpret_cast<const unsigned char*>(ext ? ext : "");
  for (const auto& row : kTargets) {
    if (_mbscmp(extension, reinterpret_cast<const unsigned char*>(row.ext)) == 0) return row.target;
  }
  return SaveTarget::unsupported;
}

namespace {

// Why the file layer last failed, or `otherwise` when it did not.
CString FailureReason(const CString& otherwise) {
  const FileFailure& failure = GetLastFileFailure();
  return failure.osError ? FileErrorText(failure.osError) : otherwise;
}

// The box that names the file a save could not write and the reason, after whatever the writer
// itself has shown.
void ShowSaveFailure(const CString& path, const CString& reason) {
  CString text;
  text.Format("Can not save %s: %s.", static_cast<const char*>(path), static_cast<const char*>(reason));
  AfxMessageBox(text, MB_OK);
}

// The box that names a file the document could not read and the reason.
void ShowReadFailure(const char* path, const CString& reason) {
  CString text;
  text.Format("Can not read %s: %s.", path ? path : "", static_cast<const char*>(reason));
  AfxMessageBox(text, MB_OK);
}

// After one of the silent readers (BMP, JPP, JPEG 2000): a file that gave no image opens no
// window, and a box says why: the file layer's reason, else the format's.
BOOL FinishSilentOpen(BOOL read, const char* path, const char* format) {
  if (read) return TRUE;
  if (!GetLastFileFailure().osError) {
    CFile probe;  // a reader that never opened the file itself (the transcoder) left no reason
    probe.Open(path, CFile::modeRead);
  }
  CString otherwise;
  otherwise.Format("it is not a %s file that this program can read", format);
  ShowReadFailure(path, FailureReason(otherwise));
  return FALSE;
}

}  // namespace

void SaveImageAs(CDibImage& image) {
  CFileDialog dlg(FALSE, "bmp", "tmp", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kSaveAsFilter, nullptr);
  if (dlg.DoModal() != IDOK) return;
  const CString path = dlg.GetPathName();
  const CString ext = dlg.GetFileExt();
  // A failed save ends with a box naming the file and the reason, after the writer's own boxes.
  // The writers that say nothing of their own (BMP, JPEG 2000) get it for any failure; the
  // others for a failure of the file layer, the reason they cannot give.
  ClearLastFileFailure();
  bool failed = false;
  const CString noImage = "there is no image to save";
  switch (SaveTargetOfExtension(ext)) {
    case SaveTarget::bmp:
      if (!image.SaveBmp(path))
        ShowSaveFailure(path, image.HasImage() ? FailureReason("it could not be written") : noImage);
      return;
    case SaveTarget::jpg: {
      // How the dialog was closed does not matter: Escape leaves the preset.
      CQualityDlg qualityDlg;
      qualityDlg.DoModal();
      image.SaveJpeg(path, qualityDlg.m_nQuality);
      failed = GetLastFileFailure().osError != 0;
      break;
    }
    case SaveTarget::jpp:
      failed = image.SaveJpp(path) == 0 && GetLastFileFailure().osError != 0;
      break;
    case SaveTarget::jpeg2000: {
      CRatioDlg ratioDlg;
      ratioDlg.DoModal();
      if (!image.SaveJpeg2000(path, ratioDlg.m_nRatio)) {
        ShowSaveFailure(path,
                        image.HasImage() ? FailureReason("the JPEG 2000 transcoder could not write it") : noImage);
      }
      return;
    }
    case SaveTarget::unsupported:
      AfxMessageBox("unsupported file type !", MB_OK);
      return;
  }
  if (failed) ShowSaveFailure(path, FailureReason(CString()));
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
  ClearLastFileFailure();
  return FinishSilentOpen(m_image.LoadBmp(lpszPathName), lpszPathName, "BMP");
}
// The JPEG readers say why a file is refused, and the window opens empty behind their boxes;
// what they cannot say is why the file itself could not be read or held, which follows here.
BOOL CJpgDoc::OnOpenDocument(const char* lpszPathName) {
  ClearLastFileFailure();
  m_image.LoadJpeg(CString(lpszPathName));
  if (!m_image.HasImage() && GetLastFileFailure().osError) {
    ShowReadFailure(lpszPathName, FileErrorText(GetLastFileFailure().osError));
  }
  return TRUE;
}
BOOL CJppDoc::OnOpenDocument(const char* lpszPathName) {
  ClearLastFileFailure();
  return FinishSilentOpen(m_image.LoadJpp(lpszPathName), lpszPathName, "JPP");
}
BOOL CJpcDoc::OnOpenDocument(const char* lpszPathName) {
  ClearLastFileFailure();
  return FinishSilentOpen(m_image.LoadJpeg2000(lpszPathName), lpszPathName, "JPEG 2000");
}
BOOL CJp2Doc::OnOpenDocument(const char* lpszPathName) {
  ClearLastFileFailure();
  return FinishSilentOpen(m_image.LoadJpeg2000(lpszPathName), lpszPathName, "JPEG 2000");
}

CDibImage* GetDocumentImage(CDocument* pDoc) {
  auto* doc = dynamic_cast<CImageDoc*>(pDoc);
  return doc ? &doc->m_image : nullptr;
}
