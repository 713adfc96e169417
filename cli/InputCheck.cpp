#include "cli/InputCheck.h"

#include <cstddef>

#include "platform/File.h"

namespace {

constexpr unsigned char kMarkerPrefix = 0xFF;
constexpr unsigned char kSoi = 0xD8;
constexpr unsigned char kEoi = 0xD9;
constexpr unsigned char kSos = 0xDA;
constexpr unsigned char kRst0 = 0xD0;
constexpr unsigned char kRst7 = 0xD7;
constexpr unsigned char kTem = 0x01;

bool IsStandalone(unsigned char marker) { return marker == kTem || (marker >= kRst0 && marker <= kRst7); }

}  // namespace

bool JpegStreamReachesEoi(const unsigned char* data, size_t length) {
  if (length < 4 || data[0] != kMarkerPrefix || data[1] != kSoi) return false;
  size_t at = 2;
  for (;;) {
    // B.1.1.2: a marker is 0xFF and a code, possibly after fill bytes 0xFF.
    if (at >= length || data[at] != kMarkerPrefix) return false;
    while (at < length && data[at] == kMarkerPrefix) ++at;
    if (at >= length) return false;
    const unsigned char marker = data[at++];
    if (marker == kEoi) return true;
    if (IsStandalone(marker)) continue;
    if (at + 2 > length) return false;
    const size_t segment = (static_cast<size_t>(data[at]) << 8) | data[at + 1];
    if (segment < 2 || at + segment > length) return false;
    at += segment;
    if (marker != kSos) continue;
    // B.1.1.5: entropy-coded data runs to the first marker other than a stuffed 0xFF 0x00 or RSTn.
    for (;;) {
      if (at >= length) return false;
      if (data[at] != kMarkerPrefix) {
        ++at;
        continue;
      }
      size_t next = at + 1;
      while (next < length && data[next] == kMarkerPrefix) ++next;
      if (next >= length) return false;
      if (data[next] == 0x00 || (data[next] >= kRst0 && data[next] <= kRst7)) {
        at = next + 1;
        continue;
      }
      break;  // the marker at `at` ends the scan
    }
  }
}

std::string IncompleteInputReason(const std::string& path) {
  std::string contents;
  if (!ReadWholeFile(path.c_str(), contents)) return std::string();  // the reader has said why already
  const auto* bytes = reinterpret_cast<const unsigned char*>(contents.data());
  if (contents.size() >= 2 && bytes[0] == kMarkerPrefix && bytes[1] == kSoi &&
      !JpegStreamReachesEoi(bytes, contents.size())) {
    return "the file ends before its picture data does (no end-of-image marker)";
  }
  return std::string();
}
