// What lumatra reads from its command line: --open, --help and --version, parsed before the
// toolkit starts; every other argument stays unread, as the viewer has always done.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/CommandLine.h"
#include "common/TestPaths.h"

namespace {

// One command line and the result expected from it. The name becomes part of the test's name, so
// it must be unique and made of letters and digits. A true ignored means that some argument was
// left unread.
struct LineCase {
  const char* name;
  std::vector<const char*> args;  // after the program's name
  CLumatraCommandLine::Action action;
  std::vector<std::string> files;
  bool ignored;
};

class CommandLineParseTest : public ::testing::TestWithParam<LineCase> {};

// The program's name goes in front, as in a real argv. No null pointer is put at the end, so the
// parser has to go by the count.
TEST_P(CommandLineParseTest, ReadsOnlyItsOwnOptions) {
  const LineCase& c = GetParam();
  std::vector<const char*> argv = {"lumatra"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const CLumatraCommandLine line = ParseLumatraCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.files, c.files);
  EXPECT_EQ(line.ignoredArguments, c.ignored);
}

using Action = CLumatraCommandLine::Action;
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineParseTest,
    ::testing::Values(
        LineCase{"Nothing", {}, Action::run, {}, false},
        LineCase{"BareFileIsNotOpened", {"x.bmp"}, Action::run, {}, true},
        LineCase{"QtOptionsAreNotRead", {"-platform", "xcb"}, Action::run, {}, true},
        LineCase{"OpenTakesEveryFileAfterIt", {"--open", "a.bmp", "b.jpg"}, Action::run, {"a.bmp", "b.jpg"}, false},
        LineCase{"OpenTakesNamesThatLookLikeOptions", {"--open", "--help", "-x"}, Action::run, {"--help", "-x"}, false},
        LineCase{"BareBeforeOpen", {"x.bmp", "--open", "a.bmp"}, Action::run, {"a.bmp"}, true},
        LineCase{"OpenWithoutAFileIsAPlainStart", {"--open"}, Action::run, {}, false},
        LineCase{"Help", {"--help"}, Action::help, {}, false},
        LineCase{"HelpWinsOverWhatFollows", {"--help", "--open", "a.bmp"}, Action::help, {}, false},
        LineCase{"Version", {"x", "--version"}, Action::version, {}, true}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// rfind with position 0 can match at the start of the text alone, so comparing its result with 0
// tests for a prefix.
TEST(CommandLineTextTest, HelpNamesEveryOptionAndTheThreadVariable) {
  const std::string help = LumatraUsageText();
  EXPECT_EQ(help.rfind("Usage: lumatra [--open FILE...]\n", 0), 0u);
  for (const char* word : {"--open FILE...", "--help", "--version", "LUMATRA_THREADS"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(LumatraVersionText().rfind("lumatra (Lumatra) ", 0), 0u);
  EXPECT_NE(std::string(LumatraIgnoredArgumentsText()).find("--open"), std::string::npos);
}

// lumatra in a scratch home, offscreen unless the environment says otherwise.
QProcessEnvironment ScratchEnvironment(const std::string& home) {
  // Starts from the test's own environment; the replacements reach the child process and leave
  // this one as it is.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", QString::fromStdString(home));
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/.config"));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  return environment;
}

// The place where QSettings keeps a user's INI file under the configuration folder: organisation
// as folder, application as file name. The names must match the ones that ShellTest::SetUp clears.
std::string ProfilePath(const std::string& home) {
  return home + "/.config/Local AppWizard-Generated Applications/Lumatra.ini";
}

// The recent-file list as the running program last wrote it.
std::vector<std::string> RecentFiles(const std::string& home) {
  // Opened by path, because this process has a configuration folder other than the child's. Empty
  // slots are skipped, so a list with two files gives two entries, newest first.
  QSettings profile(QString::fromStdString(ProfilePath(home)), QSettings::IniFormat);
  std::vector<std::string> files;
  for (int i = 1; i <= 4; ++i) {
    const QString value = profile.value(QStringLiteral("Recent File List/File%1").arg(i)).toString();
    if (!value.isEmpty()) files.push_back(value.toStdString());
  }
  return files;
}

// Moves on by one character after a match, so overlapping matches count too.
int Count(const std::string& text, const std::string& line) {
  int count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

// A killed program cannot save anything on its way out, so the profile afterwards holds just what
// it wrote while running. The wait lets the process end before its QProcess is destroyed.
void Stop(QProcess& process) {
  process.kill();
  process.waitForFinished(5000);
}

}  // namespace

// The platform name is made up on purpose: if the toolkit read it, the program would fail at
// startup. Here waitForFinished is meant to time out, so the test takes at least 1.5 seconds. The
// absent profile shows that the image was not opened, since an open is recorded in the recent-file
// list.
TEST(CommandLineTest, FileGivenAtStartIsNotOpened) {
  const std::string home = testpaths::ScratchDir();
  const std::string image = apptest::MakeFile(home, "given.bmp", apptest::Bmp24(4, 4));
  QProcess lumatra;
  lumatra.setProcessEnvironment(ScratchEnvironment(home));
  lumatra.start(LUMATRA_BINARY, {QString::fromStdString(image), "-platform", "no-such-platform"});
  ASSERT_TRUE(lumatra.waitForStarted(5000));
  // Still running after a while: it neither read "-platform" nor failed on it.
  EXPECT_FALSE(lumatra.waitForFinished(1500)) << lumatra.readAllStandardError().toStdString();
  Stop(lumatra);
  EXPECT_FALSE(testpaths::FileExists(ProfilePath(home)));
  // One line says how to open files instead (the offscreen toolkit may add notes of its own).
  EXPECT_EQ(Count(lumatra.readAllStandardError().toStdString(), LumatraIgnoredArgumentsText()), 1);
}

TEST(CommandLineTest, HelpAndVersionNeedNoDisplay) {
  const std::string home = testpaths::ScratchDir();
  QProcessEnvironment environment = ScratchEnvironment(home);
  // A toolkit started here would abort: no X server, no Wayland.
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  environment.insert("QT_QPA_PLATFORM", "xcb");
  struct Case {
    const char* option;
    std::string out;
  };
  for (const Case& c : {Case{"--help", LumatraUsageText()}, Case{"--version", LumatraVersionText()}}) {
    QProcess lumatra;
    lumatra.setProcessEnvironment(environment);
    lumatra.start(LUMATRA_BINARY, {c.option});
    ASSERT_TRUE(lumatra.waitForFinished(10000)) << c.option;
    EXPECT_EQ(lumatra.exitStatus(), QProcess::NormalExit) << c.option;
    EXPECT_EQ(lumatra.exitCode(), 0) << c.option;
    EXPECT_EQ(lumatra.readAllStandardOutput().toStdString(), c.out) << c.option;
    EXPECT_EQ(lumatra.readAllStandardError().toStdString(), "") << c.option;
  }
}

// A desktop entry's "lumatra --open %F" started from a menu passes no file: the viewer starts as
// a plain start does, without a complaint.
TEST(CommandLineTest, OpenWithoutAFileStartsTheViewer) {
  const std::string home = testpaths::ScratchDir();
  QProcess lumatra;
  lumatra.setProcessEnvironment(ScratchEnvironment(home));
  lumatra.start(LUMATRA_BINARY, {"--open"});
  ASSERT_TRUE(lumatra.waitForStarted(5000));
  EXPECT_FALSE(lumatra.waitForFinished(1500)) << lumatra.readAllStandardError().toStdString();
  Stop(lumatra);
  const std::string errors = lumatra.readAllStandardError().toStdString();
  EXPECT_EQ(errors.find("--open"), std::string::npos) << errors;
}

// The missing file stands between two good ones to show that a failure does not stop the rest. The
// list goes from {first} to {second, first}. The upper-case ".BMP" shows that the extension's case
// does not matter.
TEST(CommandLineTest, OpenOpensEachFileAsFileOpenDoes) {
  const std::string home = testpaths::ScratchDir();
  const std::string first = apptest::MakeFile(home, "first.bmp", apptest::Bmp24(4, 4));
  const std::string second = apptest::MakeFile(home, "second.BMP", apptest::Bmp24(6, 2));
  QProcess lumatra;
  lumatra.setProcessEnvironment(ScratchEnvironment(home));
  lumatra.start(LUMATRA_BINARY, {"--open", QString::fromStdString(first), QString::fromStdString(home + "/missing.bmp"),
                                 QString::fromStdString(second)});
  ASSERT_TRUE(lumatra.waitForStarted(5000));
  // Both went to the top of the recent-file list in turn, as an open from the dialog puts them;
  // the missing file is not among them.
  const std::vector<std::string> expected = {second, first};
  // Polls for up to 100 x 50 ms = 5 seconds, with waitForFinished serving as the pause. If the
  // program dies, the calls return at once and the loop ends quickly.
  for (int i = 0; i < 100 && RecentFiles(home) != expected; ++i) lumatra.waitForFinished(50);
  EXPECT_EQ(RecentFiles(home), expected);
  EXPECT_EQ(lumatra.state(), QProcess::Running);
  Stop(lumatra);
  const std::string error = lumatra.readAllStandardError().toStdString();
  // The error stream is read after the program has stopped, so the counts cover all it wrote: one
  // line for the missing file and none about a file that opened.
  EXPECT_EQ(Count(error, "lumatra: " + home + "/missing.bmp: no such file\n"), 1) << error;
  EXPECT_EQ(Count(error, "first.bmp"), 0) << error;
}
