// The report's records on the core library: every file name, whatever its bytes, as a JSON
// string that gives the same bytes back, and the fields of a record in one line.
#include <gtest/gtest.h>

#include <string>

#include "cli/BatchReport.h"

namespace {

using namespace std::string_literals;

TEST(BatchReport, NamesOfAnyBytesBecomeJsonStrings) {
  const struct {
    std::string name, json;
  } cases[] = {
      {"photo.bmp", R"("photo.bmp")"},
      {"a \"quoted\" \\ name", R"("a \"quoted\" \\ name")"},
      {"line\nbreak\ttab\r", R"("line\nbreak\ttab\u000d")"},
      {"\x01\x1f\x7f"s, R"("\u0001\u001f\u007f")"},
      {"nul\0inside"s, R"("nul\u0000inside")"},
      // Valid UTF-8 passes as it is: two, three and four bytes.
      {"f\xC3\xBCr \xE2\x82\xAC \xF0\x9F\x93\xB7", "\"f\xC3\xBCr \xE2\x82\xAC \xF0\x9F\x93\xB7\""},
      // Not UTF-8: each such byte as \udcXX, the rest as it is.
      {"latin1 \xFC.bmp", R"("latin1 \udcfc.bmp")"},
      {"cut \xE2\x82", R"("cut \udce2\udc82")"},
      {"overlong \xC0\xAF", R"("overlong \udcc0\udcaf")"},
      {"surrogate \xED\xA0\x80", R"("surrogate \udced\udca0\udc80")"},
      {"past the end \xF4\x90\x80\x80", R"("past the end \udcf4\udc90\udc80\udc80")"},
      {"lone continuation \x80", R"("lone continuation \udc80")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    EXPECT_EQ(JsonString(c.name), c.json);
  }
}

TEST(BatchReport, ARecordIsOneLineWithEveryField) {
  ReportRecord record;
  record.input = "in/a b.bmp";
  record.output = "out/a b.jp2";
  record.status = "failed";
  record.reason = "'out/a b.jp2' not written: no space";
  record.bytes = 0;
  record.milliseconds = 41;
  record.shard = 3;
  record.shardCount = 64;
  EXPECT_EQ(ReportLine(record),
            R"({"input":"in/a b.bmp","output":"out/a b.jp2","status":"failed",)"
            R"("reason":"'out/a b.jp2' not written: no space","bytes":0,"milliseconds":41,"shard":"3/64"})"
            "\n");
}

}  // namespace
