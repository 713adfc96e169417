#include "image/DocTemplates.h"

#include <string>

#include "image/Documents.h"

namespace {

#define LUMATRA_DOC_STRING(filter, ext) "\nLumatra\nLumatra\n" filter "\n" ext "\nLumatra.Document\nLumatra Document "

const std::array<DocTemplateEntry, 5> kTemplates = {{
    {130, "CJpgDoc", LUMATRA_DOC_STRING("JPG Files (*.jpg)", ".jpg"), &CJpgDoc::CreateObject},
    {129, "CBmpDoc", LUMATRA_DOC_STRING("BMP Files (*.bmp)", ".bmp"), &CBmpDoc::CreateObject},
    {131, "CJpcDoc", LUMATRA_DOC_STRING("JPC Files (*.jpc)", ".jpc"), &CJpcDoc::CreateObject},
    {132, "CJp2Doc", LUMATRA_DOC_STRING("JP2 Files (*.jp2)", ".jp2"), &CJp2Doc::CreateObject},
    {133, "CJppDoc", LUMATRA_DOC_STRING("JPP Files (*.jpp)", ".jpp"), &CJppDoc::CreateObject},
}};

#undef LUMATRA_DOC_STRING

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
  const std::string text = entry.docString;
  size_t start = 0;
  for (int field = 0; field < index; ++field) {
    const size_t lineBreak = text.find('\n', start);
    if (lineBreak == std::string::npos) return CString();
    start = lineBreak + 1;
  }
  const size_t end = text.find('\n', start);
  return CString(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

const DocTemplateEntry& MatchDocTemplate(const char* path) {
  const std::string full = path ? path : "";
  const size_t slash = full.rfind('/');
  const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    const std::string ext = name.substr(dot);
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
