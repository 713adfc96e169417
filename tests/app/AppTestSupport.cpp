/*
 * Sets up the process and the program for the shell's tests and builds their input files in
 * memory. A global environment prepares the scratch home, the resources and the Qt application
 * once, before any test. ShellTest then starts a new program under a scripted host for each test
 * and takes it down again, checking that no window is left and the host saw no failure. The BMP
 * builders write headers and pixels byte by byte, so a test knows each pixel's value.
 */
#include "AppTestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <cstdlib>
#include <cstring>

#include "common/TestPaths.h"
#include "image/JpegLib.h"
#include "platform/DibStride.h"
#include "platform/qt/ControlBars.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WinApp.h"
#include "res/Resources.h"

namespace apptest {

namespace {

// The Qt application of the test process, with HOME and the configuration folder in scratch so
// that no test reads or writes a real user's profile.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string home = testpaths::ScratchDir();
    // The variables must be set before the QApplication exists and before any QSettings is opened,
    // since Qt takes its platform and folders from them.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    const std::string runtime = home + "/run";
    QDir().mkpath(QString::fromStdString(runtime));
    // Qt expects the runtime folder to be open to its owner only and warns otherwise.
    QFile::setPermissions(QString::fromStdString(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // What the program's main does first.
    res::RegisterResources();
    // QApplication keeps references to argc and argv, so both must outlive it; hence static.
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    m_application = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  void TearDown() override { m_application.reset(); }

 private:
  std::unique_ptr<QApplication> m_application;
};

// The initialiser registers the environment before main runs. GoogleTest owns the object and
// deletes it.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

void Put16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, giving little-endian order: 2835 (0x0B13) becomes 13 0B 00 00.
void Put32(std::string& s, unsigned v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

std::string BmpHeaders(int width, int height, int bits, int colours, unsigned imageSize) {
  std::string s = "BM";
  // Pixels start after both headers and the colour table: at 54 without colours, at 1078 with 256.
  const unsigned offset = 14 + 40 + 4 * static_cast<unsigned>(colours);
  Put32(s, offset + imageSize);
  Put32(s, 0);
  Put32(s, offset);
  Put32(s, 40);
  Put32(s, static_cast<unsigned>(width));
  Put32(s, static_cast<unsigned>(height));
  Put16(s, 1);
  Put16(s, static_cast<unsigned>(bits));
  Put32(s, 0);
  Put32(s, imageSize);
  Put32(s, 2835);
  Put32(s, 2835);
  Put32(s, static_cast<unsigned>(colours));
  Put32(s, 0);
  return s;
}

}  // namespace

// The length is given because the data holds zero bytes; without it the string would end after the
// first byte.
std::string GreyJpp16() { return std::string("\x10\x00\x10\x00\x32\x00\x28\xA2\x8A\x00", 10); }

std::string Bmp24(int width, int height) {
  // BMP rows are padded to a multiple of four bytes: at width 6, 18 bytes of pixels take 20.
  const auto stride = static_cast<int>(DibRowStride(width, 24));
  std::string s = BmpHeaders(width, height, 24, 0, static_cast<unsigned>(stride * height));
  for (int row = 0; row < height; ++row) {
    const int y = height - 1 - row;  // rows bottom-up
    std::string line(static_cast<size_t>(stride), '\0');
    for (int x = 0; x < width; ++x) {
      // Bytes go blue, green, red.
      line[static_cast<size_t>(3 * x)] = static_cast<char>(77);
      line[static_cast<size_t>(3 * x + 1)] = static_cast<char>(y & 0xFF);
      line[static_cast<size_t>(3 * x + 2)] = static_cast<char>(x & 0xFF);
    }
    s += line;
  }
  return s;
}

std::string Bmp8(int width, int height) {
  const auto stride = static_cast<int>(DibRowStride(width, 8));
  std::string s = BmpHeaders(width, height, 8, 256, static_cast<unsigned>(stride * height));
  for (int i = 0; i < 256; ++i) {
    s.push_back(static_cast<char>(i));
    s.push_back(static_cast<char>(i));
    s.push_back(static_cast<char>(i));
    s.push_back('\0');
  }
  for (int row = 0; row < height; ++row) {
    const int y = height - 1 - row;
    std::string line(static_cast<size_t>(stride), '\0');
    for (int x = 0; x < width; ++x) line[static_cast<size_t>(x)] = static_cast<char>((x + y) & 0xFF);
    s += line;
  }
  return s;
}

std::string MakeFile(const std::string& dir, const std::string& name, const std::string& contents) {
  const std::string path = dir + "/" + name;
  testpaths::WriteFile(path, contents);
  return path;
}

void ProcessDeferred() {
  AfxFlushDeferredDeletes();
  // Objects given to deleteLater need this explicit call, as processEvents alone does not delete
  // them. It follows the flush so that deletions the flush posts are included.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void ShellTest::SetUp() {
  m_dir = testpaths::ScratchDir();
  // Process-wide settings are put back first, so that no test inherits another's choice.
  g_nJpegLib = JPEGLIB_ORVO;
  SetKeyLockStateForTesting(KeyLockState{});
  m_scoped = std::make_unique<ScopedHost>(m_host);
  // Every test starts from an empty profile.
  {
    QSettings profile(QSettings::IniFormat, QSettings::UserScope, "Local AppWizard-Generated Applications", "Lumatra");
    profile.clear();
    // Writes the emptied profile to disk before the program starts and reads it.
    profile.sync();
  }
  m_app = std::make_unique<CLumatraApp>();
  // A failure here skips the test body, but TearDown still runs.
  ASSERT_TRUE(m_app->InitInstance());
  ASSERT_NE(m_app->m_pMainWnd, nullptr);
}

void ShellTest::TearDown() {
  // The program goes first, then what it deferred; only then can the window check hold. The host
  // stays installed until both are done.
  m_app.reset();
  ProcessDeferred();
  // No window outlives the program that made it.
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << QApplication::topLevelWidgets().size();
  m_scoped.reset();
  SetKeyLockStateForTesting(std::nullopt);
  EXPECT_TRUE(m_host.Failures().empty()) << ::testing::PrintToString(m_host.Failures());
}

CMDIChildWnd* ShellTest::Open(const std::string& path) {
  // The answer must be queued before the command, which asks for the file while it runs.
  m_host.ExpectFileDialog(path);
  Frame().OnCommand(ID_FILE_OPEN);
  return Frame().MDIGetActive();
}

bool ShellTest::ClickMenu(UINT nID) {
  // Refreshes the items' enabled state first; a disabled item also gives false, and only the first
  // matching action is triggered.
  Frame().UpdateCommandUI();
  const std::vector<QAction*> actions = Frame().CommandActions(nID);
  if (actions.empty() || !actions.front()->isEnabled()) return false;
  actions.front()->trigger();
  return true;
}

std::string ShellTest::PaneText(int index) const { return Frame().m_wndStatusBar.GetPaneText(index).str(); }

}  // namespace apptest
