// A stand-in for the image holder's readers and writers that records each call, so the
// documents' opening and Save As dispatch can be checked on their own.
#pragma once

#include <string>
#include <vector>

namespace recording {

// Calls in order, e.g. "LoadBmp(/x/a.bmp)", "SaveJpeg(/x/b.jpg,75)".
std::vector<std::string>& Calls();
// What the recorded readers and writers report (0: failure).
extern int g_nResult;

}  // namespace recording
