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

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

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
      if (EqualIgnoringCase(ext, GetDocString(entry, filterExt).str())) return entry;
    }
  }
  return kTemplates.front();
}

std::unique_ptr<CDocument> OpenDocumentFile(const char* path) {
  std::unique_ptr<CDocument> doc = MatchDocTemplate(path).createDocument();
  if (!doc->OnOpenDocument(path)) return nullptr;
  doc->SetPathName(path, FALSE);
  return doc;
}
