// The five document templates as a table, in the order they are registered (JPG, BMP, JPC, JP2,
// JPP): resource id and the document class each creates; their document strings are resources.
// Opening a file picks its template by the file's extension, letter case ignored, and falls back
// to the first (JPG).
#pragma once

#include <array>
#include <memory>

#include "image/ImageOperations.h"
#include "platform/CString.h"
#include "platform/dialog/DocString.h"
#include "platform/dialog/Document.h"

struct DocTemplateEntry {
  UINT nIDResource;           // names the template's menu, document string and icon
  const char* documentClass;  // "CJpgDoc", ...
  std::unique_ptr<CDocument> (*createDocument)();
  ImageFormat format;  // what the document's reader opens (OpenImage)
};

const std::array<DocTemplateEntry, 5>& DocTemplates();
// One field of a template's document string (empty when the string has fewer fields). The
// string has seven fields joined by '\n': window title, document name, file-new name, filter
// name, filter extension, registry file type id, registry file type name.
CString GetDocString(const DocTemplateEntry& entry, DocStringIndex index);
// The template whose filter extension equals the extension of path's file name, compared
// without regard to letter case; the first template (JPG) when none does.
const DocTemplateEntry& MatchDocTemplate(const char* path);

// Opens path as the Open command does: the matched template's document, its OnOpenDocument,
// then the document bound to the path (without touching any recent-file list).
std::unique_ptr<CDocument> OpenDocumentFile(const char* path);
