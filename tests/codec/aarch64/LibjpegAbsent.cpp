// The IJG library's functions for a build without it: each call fails the test that makes it,
// so a test that needs the library can never pass without it.
#include <gtest/gtest.h>

#include "tools/LibjpegMemory.h"

namespace tools {

namespace {
void Absent() { ADD_FAILURE() << "this build has no IJG library"; }
}  // namespace

long long LibjpegEncodeInto(const Picture24&, const LibjpegEncodeSettings&, std::uint8_t*, std::size_t) {
  Absent();
  return -1;
}

std::vector<std::uint8_t> LibjpegEncode(const Picture24&, const LibjpegEncodeSettings&) {
  Absent();
  return {};
}

bool LibjpegDecode(const std::uint8_t*, std::size_t, const LibjpegDecodeSettings&, const RowTargetFor&,
                   LibjpegReport& report) {
  Absent();
  report.error = "no IJG library";
  return false;
}

bool LibjpegDecode(const std::uint8_t*, std::size_t, const LibjpegDecodeSettings&, Picture24&, LibjpegReport* report) {
  Absent();
  if (report != nullptr) report->error = "no IJG library";
  return false;
}

bool LibjpegReadHeader(const std::uint8_t*, std::size_t, LibjpegReport& report) {
  Absent();
  report.error = "no IJG library";
  return false;
}

}  // namespace tools
