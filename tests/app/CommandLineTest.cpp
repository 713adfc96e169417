// lumatra started with a file name shows the empty main window: the file is not opened (it
// would be at the top of the recent-file list at once if it were).
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "AppTestSupport.h"
#include "common/TestPaths.h"

TEST(CommandLineTest, FileGivenAtStartIsNotOpened) {
  const std::string home = testpaths::ScratchDir();
  const std::string image = apptest::MakeFile(home, "given.bmp", apptest::Bmp24(4, 4));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", QString::fromStdString(home));
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/.config"));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  QProcess lumatra;
  lumatra.setProcessEnvironment(environment);
  lumatra.start(LUMATRA_BINARY, {QString::fromStdString(image), "-platform", "no-such-platform"});
  ASSERT_TRUE(lumatra.waitForStarted(5000));
  // Still running after a while: it neither read "-platform" nor failed on it.
  EXPECT_FALSE(lumatra.waitForFinished(1500)) << lumatra.readAllStandardError().toStdString();
  lumatra.kill();
  lumatra.waitForFinished(5000);
  EXPECT_FALSE(testpaths::FileExists(home + "/.config/Local AppWizard-Generated Applications/Lumatra.ini"));
}
