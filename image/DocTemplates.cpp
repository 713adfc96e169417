#include "image/DocTemplates.h"

#include <string>

#include "image/Documents.h"
#include "platform/PathParts.h"
#include "platform/ResourceRegistry.h"
#include "res/Resources.h"

namespace {

const std::array<DocTemplateEntry, 5> kTemplates = {{
    {IDR_JPGTYPE, "CJpgDoc", &CJpgDoc::CreateObject, ImageFormat::jpg},
    {IDR_BMPTYPE, "CBmpDoc", &CBmpDoc::CreateObject, ImageFormat::bmp},
    {IDR_JPCTYPE, "CJpcDoc", &CJpcDoc::CreateObject, ImageFormat::jpeg2000},
    {IDR_JP2TYPE, "CJp2Doc", &CJp2Doc::CreateObject, ImageFormat::jpeg2000},
    {IDR_JPPTYPE, "CJppDoc", &CJppDoc::CreateObject, ImageFormat::jpp},
}};

}  // namespace

const std::array<DocTemplateEntry, 5>& DocTemplates() { return kTemplates; }

CString GetDocString(const DocTemplateEntry& entry, DocStringIndex index) {
  // The command-line tool and the tests have no start of their own that would register them.
  res::RegisterResources();
  return CString(resource::StringField(entry.nIDResource, index));
}

const DocTemplateEntry& MatchDocTemplate(const char* path) {
  const std::string extension = ExtensionOf(path ? path : "");
  if (!extension.empty()) {
    const std::string ext = "." + extension;
    for (const DocTemplateEntry& entry : kTemplates) {
      if (ExtensionsMatch(ext, GetDocString(entry, filterExt).str())) return entry;
    }
  }
  return kTemplates.front();
}

std::unique_ptr<CDocument> OpenDocumentFile(const char* path) {
  std::unique_ptr<CDocument> doc = MatchDocTemplate(path).createDocument();
  // On failure the document is destroyed here and the caller gets null.
  if (!doc->OnOpenDocument(path)) return nullptr;
  doc->SetPathName(path, FALSE);
  return doc;
}
