/*
 * Gives CDibImage readers and writers that add one line of text to a shared list and touch no
 * file. Each one also returns g_nResult, apart from LoadJpeg, which returns nothing. These are
 * full definitions of the class's members, so they cannot be linked together with another set.
 */
#include "tests/documents/RecordingDibImage.h"

#include "image/DibImage.h"

namespace recording {

std::vector<std::string>& Calls() {
  // Created on the first call, so it is ready even for code that runs during static
  // initialisation.
  static std::vector<std::string> calls;
  return calls;
}

int g_nResult = 1;

}  // namespace recording

using recording::Calls;

CDibImage::CDibImage() { m_strTempPath = "tmp.bmp"; }
CDibImage::~CDibImage() = default;

BOOL CDibImage::LoadBmp(const char* path) {
  Calls().push_back(std::string("LoadBmp(") + path + ")");
  return recording::g_nResult;
}
BOOL CDibImage::SaveBmp(const char* path) {
  Calls().push_back(std::string("SaveBmp(") + path + ")");
  return recording::g_nResult;
}
BOOL CDibImage::LoadJpeg2000(const char* path, Jpeg2000Outcome* /*outcome*/, int /*threads*/) {
  Calls().push_back(std::string("LoadJpeg2000(") + path + ")");
  return recording::g_nResult;
}
BOOL CDibImage::SaveJpeg2000(const char* path, int ratio, Jpeg2000Outcome* /*outcome*/, int /*threads*/) {
  Calls().push_back(std::string("SaveJpeg2000(") + path + "," + std::to_string(ratio) + ")");
  return recording::g_nResult;
}
// The library argument is left out of the entry, so a test cannot tell from the list which one was
// asked for.
void CDibImage::LoadJpeg(CString path, int /*library*/) { Calls().push_back("LoadJpeg(" + path.str() + ")"); }
BOOL CDibImage::SaveJpeg(CString path, int quality, int /*library*/) {
  Calls().push_back("SaveJpeg(" + path.str() + "," + std::to_string(quality) + ")");
  return recording::g_nResult;
}
BOOL CDibImage::LoadJpp(const char* path) {
  Calls().push_back(std::string("LoadJpp(") + path + ")");
  return recording::g_nResult;
}
int CDibImage::SaveJpp(const char* path) {
  Calls().push_back(std::string("SaveJpp(") + path + ")");
  return recording::g_nResult;
}
// The operations pass the own codec's options; the recording is the same.
void CDibImage::LoadJpeg(CString path, int library, const orvo::CodecOptions& /*codec*/) { LoadJpeg(path, library); }
// Forwards instead of recording, so that one call leaves one entry whichever overload is used.
BOOL CDibImage::SaveJpeg(CString path, int quality, int library, const orvo::CodecOptions& /*codec*/) {
  return SaveJpeg(path, quality, library);
}
BOOL CDibImage::LoadJpp(const char* path, const orvo::CodecOptions& /*codec*/) { return LoadJpp(path); }
int CDibImage::SaveJpp(const char* path, const orvo::CodecOptions& /*codec*/) { return SaveJpp(path); }
