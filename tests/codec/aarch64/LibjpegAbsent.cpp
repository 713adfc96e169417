// The IJG library's functions for a build without it: a test that calls one ends its process
// with the code CTest takes for a skipped test (SKIP_RETURN_CODE), so a test that needs the
// library is reported as skipped and never passes without it.
#include <cstdio>
#include <cstdlib>

#include "tools/LibjpegMemory.h"

namespace tools {

namespace {
[[noreturn]] void Absent() {
  std::fputs("this build has no IJG library: the test is skipped\n", stderr);
  std::fflush(stdout);
  std::_Exit(77);
}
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
