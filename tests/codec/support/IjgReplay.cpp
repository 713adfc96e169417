// The IJG library's answers for a build on a processor it has no build for: each call reads the
// answer a host build of the same tests recorded for the same input (LUMATRA_IJG_RECORDS, written
// by scripts/test-aarch64.sh). An input the host never gave the library fails the test: it means
// our codec wrote other bytes here than on the host, or the host run did not reach the call.
#include <gtest/gtest.h>

#include "CodecTestImages.h"
#include "IjgRecords.h"

#ifndef LUMATRA_IJG_RECORDS
#error "the replayed oracle needs LUMATRA_IJG_RECORDS, the folder of the host's recorded answers"
#endif

namespace codectest {

namespace {

constexpr const char* kRecords = LUMATRA_IJG_RECORDS;

std::optional<std::vector<uint8_t>> Answer(const std::string& question) {
  std::optional<std::vector<uint8_t>> answer = ijg::Recorded(kRecords, question);
  if (!answer) {
    ADD_FAILURE() << "the host recorded no IJG library answer to \"" << question << "\" in " << kRecords
                  << ": either this input differs from the host's or the recording run did not reach this call";
  }
  return answer;
}

bool Replay(const std::string& question, DecodedRgb& out, std::string* why) {
  out = DecodedRgb();
  const std::optional<std::vector<uint8_t>> answer = Answer(question);
  if (!answer) {
    if (why != nullptr) *why = "no recorded answer";
    return false;
  }
  bool decoded = false;
  if (!ijg::ReadDecodeAnswer(*answer, decoded, out, why)) {
    ADD_FAILURE() << "the recorded answer to \"" << question << "\" is damaged";
    out = DecodedRgb();
    return false;
  }
  return decoded;
}

}  // namespace

bool DecodeWithLibjpeg(const uint8_t* data, size_t size, DecodedRgb& out) {
  return Replay(ijg::DecodeQuestion(data, size, false), out, nullptr);
}

bool DecodeWithLibjpegFast(const uint8_t* data, size_t size, DecodedRgb& out) {
  return Replay(ijg::DecodeQuestion(data, size, true), out, nullptr);
}

bool DecodeWithScalarDjpeg(const uint8_t* data, size_t size, DecodedRgb& out, std::string* why) {
  return Replay(ijg::DjpegQuestion(data, size), out, why);
}

std::vector<uint8_t> EncodeWithLibjpeg(const Bitmap24& picture, const LibjpegEncodeOptions& options) {
  return Answer(ijg::EncodeQuestion(picture, options)).value_or(std::vector<uint8_t>());
}

}  // namespace codectest
