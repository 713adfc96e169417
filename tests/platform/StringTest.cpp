#include <gtest/gtest.h>

#include "platform/CString.h"

namespace {

TEST(CString, FormatBehavesAsPrintf) {
  struct Case {
    std::string want;
    CString got;
  };
  CString d, f, s, stats;
  d.Format("%d", -42);
  f.Format("%f", static_cast<double>(196648.0f / 10000.0f));
  s.Format("JpegFile :\nCan't open %s\n", "/x/y.jpg");
  stats.Format("nBytes = %d, Compression Ratio = %f, time = %d ", 10000, static_cast<double>(19.6648f), 0);
  EXPECT_EQ(d.str(), "-42");
  EXPECT_EQ(f.str(), "19.664801");
  EXPECT_EQ(s.str(), "JpegFile :\nCan't open /x/y.jpg\n");
  EXPECT_EQ(stats.str(), "nBytes = 10000, Compression Ratio = 19.664801, time = 0 ");
}

TEST(CString, FormatsLongText) {
  CString text;
  const std::string long_path(5000, 'p');
  text.Format("%s!", long_path.c_str());
  EXPECT_EQ(text.GetLength(), 5001);
}

}  // namespace
