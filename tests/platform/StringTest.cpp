#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/TestPaths.h"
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

// Makes the process's numbers follow a locale with a decimal comma, as a GUI toolkit does when
// it adopts the user's locale, and puts the "C" numbers back afterwards.
class CommaLocale {
 public:
  CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
      if (std::setlocale(LC_NUMERIC, name)) return;
    }
    // None installed: build one from the system's locale sources, where they exist.
    const std::string folder = testpaths::ScratchDir();
    const std::string command = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    ::setenv("LOCPATH", folder.c_str(), 1);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
  }
  bool Active() const {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    return std::string(text) == "1,5";
  }
};

TEST(CString, FormatPrintsADecimalPointWhateverTheLocale) {
  CommaLocale locale;
  if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
  CString stats;
  stats.Format("nBytes = %d, Compression Ratio = %f, time = %d ", 10000, static_cast<double>(19.6648f), 3);
  EXPECT_EQ(stats.str(), "nBytes = 10000, Compression Ratio = 19.664801, time = 3 ");
}

}  // namespace
