// Which library can read a JPEG stream, told from its header alone: OrvoJpegLib decodes one
// fixed layout (baseline, three components, Y 1 x 1 or 2 x 2, one interleaved scan); the IJG
// library reads most others. Only the header's pages of the file are touched (it is mapped,
// not read), so the document's own read stays the one read of the file.
#pragma once

#include <string>

struct JpegLayout {
  bool ownDecodes = false;  // OrvoJpegLib's header check takes it
  bool ijgReads = false;    // libjpeg reads its header (asked only when OrvoJpegLib refuses it)
  std::string description;  // what sets it apart, e.g. "progressive" or "4:2:2"; may be empty
};

// The layout of the JPEG file at path; all false when it cannot be mapped.
JpegLayout ProbeJpegLayout(const std::string& path);

// After OrvoJpegLib refused the file at path: "OrvoJpegLib does not decode this layout (...);
// the IJG library reads it: " and `howToChoose`. Empty when OrvoJpegLib takes the layout or the
// IJG library cannot read it either.
std::string OtherLibraryHint(const std::string& path, const std::string& howToChoose);

// How a user of this program picks the IJG library, for the hint that follows a refused JPG
// (the viewer names File > Option). Empty, the default: the JPG reader gives no hint and the
// program says it in its own way.
void SetLibraryChoiceWords(std::string words);
const std::string& LibraryChoiceWords();
