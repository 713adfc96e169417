#include "cli/InputCheck.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/JppDecoder.h"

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

// Decodes a JPP stream as the reader does and counts how many of the 0-bits that the reader
// supplies after the last byte the picture actually took: any at all means the stream was cut.
class CJppLengthCheck : public CJppDecoder {
 public:
  CJppLengthCheck() { codecPath = CodecPath::Reference; }

  bool TookBitsPastTheEnd(const unsigned char* data, size_t length) {
    if (length > static_cast<size_t>(INT32_MAX)) return false;
    int width = 0, height = 0, headerLength = 0;
    if (!ReadHeader(data, static_cast<int32_t>(length), &width, &height, &headerLength)) return false;
    const size_t stride = (3 * static_cast<size_t>(width) + 3) / 4 * 4;
    std::vector<uint8_t> rows(stride * static_cast<size_t>(height));
    if (!Decode(data + headerLength, rows.data())) return false;
    return static_cast<int64_t>(m_nSuppliedBytes) * 8 > bitCount;
  }

 protected:
  void FillBitBuffer() override {
    while (bitCount < 25) {
      uint32_t byte = 0;
      if (bytesLeft > 0) {
        byte = *inCursor++;
        --bytesLeft;
      } else {
        ++m_nSuppliedBytes;
      }
      bitBuffer = (bitBuffer << 8) | byte;
      bitCount += 8;
    }
  }

 private:
  int64_t m_nSuppliedBytes = 0;
};

bool HasExtension(const std::string& path, const char* lower) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == lower;
}

}  // namespace

bool JppStreamIsCut(const unsigned char* data, size_t length) {
  CJppLengthCheck check;
  return check.TookBitsPastTheEnd(data, length);
}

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
  if (HasExtension(path, "jpp") && JppStreamIsCut(bytes, contents.size())) {
    return "the file ends before its picture data does";
  }
  return std::string();
}
