// The real program on a real X server: lumatra runs under its own Xvfb, is driven with xdotool
// as a user would drive it (File > Save as, the save dialog, the quality dialog, the report box)
// and the server itself is asked which cursor it shows while the save is held back by the
// program's slow-save seam. Nothing here links the application: what counts is what the X
// server shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would clash with GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#undef None
#undef Bool
#undef Status

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long each write of the save is held back.
constexpr int kSlowSaveMs = 2500;
// Generous: a loaded CI machine, or a sanitizer build, starts the program slowly.
constexpr milliseconds kWindowTimeout{20000};

// Polls until `done` holds or the time is up; whether it held.
bool WaitFor(const std::function<bool()>& done, milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (true) {
    if (done()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

std::optional<std::string> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// A child process that dies with the test: killed on destruction, and by the kernel should the
// test itself die first.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Stop(); }

  // Starts argv[0] (a full path) with `env`; its output goes to `log` (appended), and `keepFd`
  // stays open in it. False if it could not be started.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log,
             int keepFd = -1) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid < 0) return false;
    if (m_pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
      }
      if (in >= 0) dup2(in, STDIN_FILENO);
      if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    return true;
  }

  bool Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      m_status = status;
      return false;
    }
    return true;
  }

  // Waits for the child to end by itself; its exit status, or -1 (and the child killed) on time-out.
  int Wait(milliseconds timeout) {
    if (!WaitFor([this] { return !Running(); }, timeout)) {
      Stop();
      return -1;
    }
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
  }

  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    if (!WaitFor([this] { return !Running(); }, milliseconds(5000))) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
  }

 private:
  pid_t m_pid = -1;
  int m_status = 0;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A 24-bit BMP of width x height with a colour ramp.
std::string Bmp24(int width, int height) {
  const int stride = (width * 3 + 3) & ~3;
  const std::uint32_t imageSize = static_cast<std::uint32_t>(stride * height);
  std::string bmp(54 + imageSize, '\0');
  auto put16 = [&](std::size_t at, std::uint32_t v) {
    bmp[at] = static_cast<char>(v & 0xff);
    bmp[at + 1] = static_cast<char>((v >> 8) & 0xff);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    put16(at, v & 0xffff);
    put16(at + 2, v >> 16);
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<std::uint32_t>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  put16(26, 1);
  put16(28, 24);
  put32(34, imageSize);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = 54 + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
      bmp[at] = static_cast<char>(77);
      bmp[at + 1] = static_cast<char>(y & 0xff);
      bmp[at + 2] = static_cast<char>(x & 0xff);
    }
  }
  return bmp;
}

int IgnoreXErrors(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

// The cursor the server shows: its shape, hot spot and pixels (the name only for the record).
struct CursorLook {
  int width = 0;
  int height = 0;
  int xhot = 0;
  int yhot = 0;
  std::vector<std::uint32_t> pixels;
  std::string name;

  bool SameShape(const CursorLook& other) const { return SameKind(other) && pixels == other.pixels; }
  // Alike but for the frame: a theme's busy cursor is animated, its frames differing in pixels.
  bool SameKind(const CursorLook& other) const {
    return width == other.width && height == other.height && xhot == other.xhot && yhot == other.yhot &&
           name == other.name;
  }
  std::string Describe() const {
    std::ostringstream text;
    text << width << "x" << height << " hot " << xhot << "," << yhot << " name '" << name << "'";
    return text.str();
  }
};

struct TopWindow {
  Window id;
  bool overrideRedirect;
  std::string title;
};

// The test's own connection to the server: the cursor on the screen and the windows mapped on
// it. Without a window manager every top-level window is a child of the root.
class Screen {
 public:
  explicit Screen(Display* display) : m_display(display) {
    m_netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    m_utf8 = XInternAtom(display, "UTF8_STRING", False);
  }

  CursorLook Cursor() const {
    CursorLook look;
    XFixesCursorImage* image = XFixesGetCursorImage(m_display);
    if (!image) return look;
    look.width = image->width;
    look.height = image->height;
    look.xhot = image->xhot;
    look.yhot = image->yhot;
    const std::size_t count = static_cast<std::size_t>(image->width) * image->height;
    for (std::size_t i = 0; i < count; ++i) look.pixels.push_back(static_cast<std::uint32_t>(image->pixels[i]));
    if (image->name) look.name = image->name;
    XFree(image);
    return look;
  }

  std::vector<TopWindow> MappedWindows() const {
    std::vector<TopWindow> windows;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XSync(m_display, False);
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count)) return windows;
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(m_display, children[i], &attributes)) continue;
      if (attributes.map_state != IsViewable) continue;
      windows.push_back({children[i], attributes.override_redirect != 0, Title(children[i])});
    }
    if (children) XFree(children);
    return windows;
  }

  // The mapped windows that are neither `main` nor menus or other pop-ups: dialogs and boxes.
  std::vector<TopWindow> Dialogs(Window main) const {
    std::vector<TopWindow> dialogs;
    for (const TopWindow& window : MappedWindows()) {
      if (window.id != main && !window.overrideRedirect) dialogs.push_back(window);
    }
    return dialogs;
  }

  // Position and size of a top-level window.
  bool Geometry(Window window, int& x, int& y, int& width, int& height) const {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, window, &attributes)) return false;
    x = attributes.x;
    y = attributes.y;
    width = attributes.width;
    height = attributes.height;
    return true;
  }

 private:
  std::string Title(Window window) const {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(m_display, window, m_netWmName, 0, 1024, False, m_utf8, &type, &format, &items, &after,
                           &data) == Success &&
        data) {
      if (type == m_utf8 && format == 8) title.assign(reinterpret_cast<char*>(data), items);
      XFree(data);
    }
    if (title.empty()) {
      char* name = nullptr;
      if (XFetchName(m_display, window, &name) && name) {
        title = name;
        XFree(name);
      }
    }
    return title;
  }

  Display* m_display;
  Atom m_netWmName;
  Atom m_utf8;
};

std::string Describe(const std::vector<TopWindow>& windows) {
  std::string text;
  for (const TopWindow& window : windows) text += " '" + window.title + "'";
  return text.empty() ? " none" : text;
}

class RealWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"}) {
      const std::optional<std::string> found = FindProgram(tool);
      if (!found) GTEST_SKIP() << tool << " is not installed (Debian: xvfb, xdotool); the real-window test is skipped";
      (std::string(tool) == "Xvfb" ? m_xvfbPath : m_xdotoolPath) = *found;
    }
    char pattern[] = "/tmp/lumatra-realwindow-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    // A private profile and runtime folder: the user's settings and recent files stay untouched.
    fs::create_directories(m_dir + "/home/.config");
    fs::create_directories(m_dir + "/run");
    ASSERT_EQ(chmod((m_dir + "/run").c_str(), 0700), 0);
    StartServer();
  }

  void TearDown() override {
    if (HasFailure() && !m_dir.empty()) {
      std::printf("--- lumatra's output ---\n%s\n--- Xvfb's output ---\n%s\n", ReadText(m_dir + "/lumatra.log").c_str(),
                  ReadText(m_dir + "/xvfb.log").c_str());
    }
    m_lumatra.Stop();
    if (m_display) XCloseDisplay(m_display);
    m_display = nullptr;
    m_xvfb.Stop();
    if (!m_dir.empty()) {
      std::error_code ec;
      fs::remove_all(m_dir, ec);
    }
  }

  // Xvfb on a display number it picks itself, told back through a pipe once it accepts clients.
  void StartServer() {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const bool started = m_xvfb.Start({m_xvfbPath, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x900x24",
                                       "-nolisten", "tcp", "-noreset"},
                                      {"PATH=/usr/bin:/bin"}, m_dir + "/xvfb.log", fds[1]);
    close(fds[1]);
    std::string number;
    if (started) {
      const auto end = Clock::now() + kWindowTimeout;
      while (number.find('\n') == std::string::npos && Clock::now() < end) {
        pollfd ready{fds[0], POLLIN, 0};
        if (poll(&ready, 1, 200) <= 0) continue;
        char buffer[32];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<std::size_t>(n));
      }
    }
    close(fds[0]);
    ASSERT_TRUE(started) << "Xvfb could not be started";
    ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb reported no display";
    m_displayName = ":" + number.substr(0, number.find('\n'));
    XSetErrorHandler(IgnoreXErrors);
    m_display = XOpenDisplay(m_displayName.c_str());
    ASSERT_NE(m_display, nullptr) << "cannot connect to Xvfb on " << m_displayName;
    int eventBase = 0;
    int errorBase = 0;
    if (!XFixesQueryExtension(m_display, &eventBase, &errorBase)) {
      GTEST_SKIP() << "the X server has no XFixes extension; the real-window test is skipped";
    }
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "HOME" || name == "XAUTHORITY" ||
          name.rfind("XDG_", 0) == 0 || name.rfind("QT_", 0) == 0 || name.rfind("LUMATRA_", 0) == 0) {
        continue;
      }
      // libxkbcommon-x11, which the toolkit loads on X, hands strndup buffers without a final
      // NUL, a read that AddressSanitizer's strict string checks report as an overflow.
      if (name == "ASAN_OPTIONS") {
        env.push_back(entry + ":strict_string_checks=0");
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("DISPLAY=" + m_displayName);
    env.push_back("HOME=" + m_dir + "/home");
    env.push_back("XDG_CONFIG_HOME=" + m_dir + "/home/.config");
    env.push_back("XDG_RUNTIME_DIR=" + m_dir + "/run");
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("NO_AT_BRIDGE=1");
    return env;
  }

  // Runs xdotool with `args`; whether it succeeded in time.
  bool Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{m_xdotoolPath};
    argv.insert(argv.end(), args.begin(), args.end());
    Child tool;
    if (!tool.Start(argv, Environment(), m_dir + "/xdotool.log")) return false;
    return tool.Wait(milliseconds(15000)) == 0;
  }

  // Gives `window` the keyboard, as a window manager would on a click.
  // Also notes the cursor the dialog shows, the pointer being over it.
  bool Focus(Window window) {
    if (!Xdotool({"windowfocus", "--sync", std::to_string(window)})) return false;
    // Lets the toolkit take in the focus before the keys come.
    std::this_thread::sleep_for(milliseconds(200));
    m_dialogCursors.push_back(m_screen->Cursor());
    return true;
  }

  // Starts lumatra on a 320 x 240 BMP at `source`, its saves held back by the slow-save seam; the
  // main window once it shows the picture, with the pointer in its middle and the focus on it.
  std::optional<TopWindow> OpenForSlowSave(const std::string& source, int& x, int& y, int& width, int& height) {
    {
      std::ofstream out(source, std::ios::binary);
      out << Bmp24(320, 240);
    }
    std::vector<std::string> env = Environment();
    env.push_back("LUMATRA_TEST_SLOW_SAVE_MS=" + std::to_string(kSlowSaveMs));
    if (!m_lumatra.Start({LUMATRA_BINARY, "--open", source}, env, m_dir + "/lumatra.log")) return std::nullopt;
    const std::string title = "Lumatra - " + fs::path(source).filename().string();
    std::optional<TopWindow> main;
    WaitFor(
        [&] {
          for (const TopWindow& window : m_screen->MappedWindows()) {
            if (!window.overrideRedirect && window.title.rfind(title, 0) == 0) main = window;
          }
          return main.has_value() || !m_lumatra.Running();
        },
        kWindowTimeout);
    if (!main || !m_screen->Geometry(main->id, x, y, width, height) ||
        !Xdotool({"mousemove", std::to_string(x + width / 2), std::to_string(y + height / 2)}) || !Focus(main->id)) {
      return std::nullopt;
    }
    return main;
  }

  // The next dialog or box that is not `previous`, once `previous` has gone.
  std::optional<TopWindow> WaitForDialog(Window main, Window previous) {
    std::optional<TopWindow> found;
    WaitFor(
        [&] {
          const std::vector<TopWindow> dialogs = m_screen->Dialogs(main);
          for (const TopWindow& dialog : dialogs) {
            if (dialog.id == previous) return false;
          }
          if (dialogs.empty()) return false;
          found = dialogs.front();
          return true;
        },
        kWindowTimeout);
    return found;
  }

  std::string m_xvfbPath;
  std::string m_xdotoolPath;
  std::string m_dir;
  std::string m_displayName;
  Child m_xvfb;
  Child m_lumatra;
  Display* m_display = nullptr;
  std::optional<Screen> m_screen;
  std::vector<CursorLook> m_dialogCursors;
};

}  // namespace

// A JPP whose data is far too short for the 16 x 16 pixels it claims opens no window, only a box.
// While that box is up, the main window still shows its plain title: a frame made for a document
// that is still being read does not count as the active window.
TEST_F(RealWindowTest, WhileAReadersBoxIsUpTheMainWindowKeepsItsTitle) {
  m_screen.emplace(m_display);
  const std::string source = m_dir + "/short.jpp";
  {
    std::ofstream out(source, std::ios::binary);
    out << std::string("\x10\x00\x10\x00\x32\x00\x28\xA2", 8);
  }
  ASSERT_TRUE(m_lumatra.Start({LUMATRA_BINARY, "--open", source}, Environment(), m_dir + "/lumatra.log"));
  // The main window and the box are both titled by the application's name.
  std::vector<std::string> titles;
  ASSERT_TRUE(WaitFor(
      [&] {
        titles.clear();
        int named = 0;
        for (const TopWindow& window : m_screen->MappedWindows()) {
          if (window.overrideRedirect) continue;
          titles.push_back(window.title);
          named += window.title.rfind("Lumatra", 0) == 0;
        }
        return named >= 2 || !m_lumatra.Running();
      },
      kWindowTimeout))
      << "no box came up beside the main window";
  std::this_thread::sleep_for(milliseconds(300));  // whatever the window system still had to say
  for (const TopWindow& window : m_screen->MappedWindows()) {
    if (!window.overrideRedirect) {
      EXPECT_EQ(window.title, "Lumatra");
    }
  }
}

// File > Save as of a picture opened from the command line, saved as JPG: once the save dialog,
// the quality dialog and the report box have gone, the server shows the busy cursor while the
// file is being written, with no dialog on the screen; afterwards the cursor is the one from
// before and the file is there.
TEST_F(RealWindowTest, SlowSaveShowsTheBusyCursorWithNoDialogUp) {
  m_screen.emplace(m_display);
  const std::string source = m_dir + "/source.bmp";
  const std::string target = m_dir + "/saved.jpg";
  // The main window, titled with the opened picture; the pointer rests in its middle, where the
  // cursor is the normal one.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  const std::optional<TopWindow> main = OpenForSlowSave(source, x, y, width, height);
  ASSERT_TRUE(main) << "lumatra showed no window with source.bmp open";
  m_dialogCursors.clear();
  CursorLook idle;
  ASSERT_TRUE(WaitFor(
      [&] {
        const CursorLook before = m_screen->Cursor();
        std::this_thread::sleep_for(milliseconds(300));
        idle = m_screen->Cursor();
        return !idle.pixels.empty() && idle.SameShape(before);
      },
      kWindowTimeout));

  // File > Save as by the menus' mnemonics; the menu is a pop-up window.
  std::vector<Window> before;
  for (const TopWindow& window : m_screen->MappedWindows()) before.push_back(window.id);
  ASSERT_TRUE(Xdotool({"key", "alt+f"}));
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const TopWindow& window : m_screen->MappedWindows()) {
          if (window.overrideRedirect && std::find(before.begin(), before.end(), window.id) == before.end()) {
            return true;
          }
        }
        return false;
      },
      kWindowTimeout))
      << "the File menu did not open";
  ASSERT_TRUE(Xdotool({"key", "a"}));

  const std::optional<TopWindow> saveDialog = WaitForDialog(main->id, 0);
  ASSERT_TRUE(saveDialog) << "no save dialog";
  ASSERT_TRUE(Focus(saveDialog->id));
  ASSERT_TRUE(Xdotool({"key", "ctrl+a"}));
  ASSERT_TRUE(Xdotool({"type", "--delay", "10", target}));
  ASSERT_TRUE(Xdotool({"key", "Return"}));

  const std::optional<TopWindow> quality = WaitForDialog(main->id, saveDialog->id);
  ASSERT_TRUE(quality) << "no quality dialog after the save dialog";
  EXPECT_EQ(quality->title.rfind("Set quality", 0), 0u) << quality->title;
  ASSERT_TRUE(Focus(quality->id));
  ASSERT_TRUE(Xdotool({"key", "Return"}));

  // The encoder's report comes before the file is written.
  const std::optional<TopWindow> box = WaitForDialog(main->id, quality->id);
  ASSERT_TRUE(box) << "no report box after the quality dialog";
  ASSERT_FALSE(fs::exists(target)) << "the file was written before the report box was closed";
  ASSERT_TRUE(Focus(box->id));
  ASSERT_TRUE(Xdotool({"key", "Return"}));

  // While the write is held back the busy cursor shows and no dialog is up.
  int busySamples = 0;
  int busyWhileWriting = 0;
  std::string dialogsWhileBusy;
  CursorLook busy;
  const bool ended = WaitFor(
      [&] {
        const bool written = fs::exists(target);
        const CursorLook now = m_screen->Cursor();
        if (!now.SameShape(idle)) {
          const std::vector<TopWindow> dialogs = m_screen->Dialogs(main->id);
          if (dialogs.empty()) {
            ++busySamples;
            busy = now;
            if (!written) ++busyWhileWriting;
          } else if (dialogsWhileBusy.empty()) {
            dialogsWhileBusy = Describe(dialogs);
          }
          return false;
        }
        return written;
      },
      milliseconds(kSlowSaveMs) + kWindowTimeout);
  EXPECT_TRUE(ended) << "the save did not end with the normal cursor back";
  EXPECT_TRUE(dialogsWhileBusy.empty()) << "windows up while the cursor was not the normal one:" << dialogsWhileBusy;
  EXPECT_GT(busyWhileWriting, 0) << "no busy cursor while the file was written; the normal cursor is "
                                 << idle.Describe();
  if (busySamples > 0) {
    std::printf("busy cursor %s, normal %s\n", busy.Describe().c_str(), idle.Describe().c_str());
    // The dialogs and the box showed the normal cursor, not the busy one.
    ASSERT_EQ(m_dialogCursors.size(), 3u);
    for (std::size_t i = 0; i < m_dialogCursors.size(); ++i) {
      EXPECT_FALSE(m_dialogCursors[i].SameKind(busy)) << "the busy cursor over dialog " << i + 1 << " of 3";
    }
  }

  // Afterwards: the normal cursor, no dialog, and a JPEG file.
  EXPECT_TRUE(m_screen->Cursor().SameShape(idle));
  EXPECT_TRUE(m_screen->Dialogs(main->id).empty()) << Describe(m_screen->Dialogs(main->id));
  const std::string written = ReadText(target);
  ASSERT_GE(written.size(), 3u);
  EXPECT_EQ(written.substr(0, 3), "\xFF\xD8\xFF");
  EXPECT_TRUE(m_lumatra.Running()) << "lumatra ended during the save";
}

// While a save holds (after its dialog, with the busy cursor up) the window still answers the
// window system: a window put over it and taken away again leaves nothing behind, the part it
// covered being painted again while the save still holds.
TEST_F(RealWindowTest, DuringASlowSaveAnUncoveredWindowIsRepaintedAtOnce) {
  m_screen.emplace(m_display);
  const std::string source = m_dir + "/source.bmp";
  const std::string target = m_dir + "/saved.bmp";
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  const std::optional<TopWindow> main = OpenForSlowSave(source, x, y, width, height);
  ASSERT_TRUE(main) << "lumatra showed no window with source.bmp open";
  const CursorLook idle = m_screen->Cursor();

  std::vector<Window> before;
  for (const TopWindow& window : m_screen->MappedWindows()) before.push_back(window.id);
  ASSERT_TRUE(Xdotool({"key", "alt+f"}));
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const TopWindow& window : m_screen->MappedWindows()) {
          if (window.overrideRedirect && std::find(before.begin(), before.end(), window.id) == before.end()) {
            return true;
          }
        }
        return false;
      },
      kWindowTimeout))
      << "the File menu did not open";
  ASSERT_TRUE(Xdotool({"key", "a"}));
  const std::optional<TopWindow> saveDialog = WaitForDialog(main->id, 0);
  ASSERT_TRUE(saveDialog) << "no save dialog";
  ASSERT_TRUE(Focus(saveDialog->id));
  ASSERT_TRUE(Xdotool({"key", "ctrl+a"}));
  ASSERT_TRUE(Xdotool({"type", "--delay", "10", target}));
  ASSERT_TRUE(Xdotool({"key", "Return"}));

  // The save holds: the dialog gone, the busy cursor up, the file not there yet.
  ASSERT_TRUE(WaitFor([&] { return m_screen->Dialogs(main->id).empty() && !m_screen->Cursor().SameShape(idle); },
                      kWindowTimeout))
      << "no busy cursor after the save dialog";
  std::this_thread::sleep_for(milliseconds(200));
  ASSERT_FALSE(fs::exists(target)) << "the save ended before the window could be looked at";

  // The part of the main window a window will cover, as it shows now.
  const int coverX = x + width / 4;
  const int coverY = y + height / 4;
  const int coverWidth = width / 2;
  const int coverHeight = height / 2;
  auto grab = [&] {
    std::vector<unsigned long> pixels;
    XImage* image =
        XGetImage(m_display, DefaultRootWindow(m_display), coverX, coverY, coverWidth, coverHeight, AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int j = 0; j < coverHeight; ++j)
      for (int i = 0; i < coverWidth; ++i) pixels.push_back(XGetPixel(image, i, j) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
  };
  const std::vector<unsigned long> uncovered = grab();
  ASSERT_FALSE(uncovered.empty());

  // A plain magenta window over it, then away.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0xFF00FF;
  const Window cover =
      XCreateWindow(m_display, DefaultRootWindow(m_display), coverX, coverY, static_cast<unsigned>(coverWidth),
                    static_cast<unsigned>(coverHeight), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(m_display, cover);
  XSync(m_display, False);
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::vector<unsigned long> now = grab();
        return !now.empty() && now.front() == 0xFF00FF && now.back() == 0xFF00FF;
      },
      kWindowTimeout));
  std::this_thread::sleep_for(milliseconds(100));
  XUnmapWindow(m_display, cover);
  XSync(m_display, False);
  const auto uncoveredAt = Clock::now();
  bool repainted = false;
  while (Clock::now() - uncoveredAt < milliseconds(2000) && !fs::exists(target)) {
    if (grab() == uncovered) {
      repainted = true;
      break;
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - uncoveredAt);
  XDestroyWindow(m_display, cover);
  XSync(m_display, False);
  // What proves the window alive is a repaint while the save still holds; how soon is a measured
  // figure (tens of milliseconds here, more under the sanitizers or a loaded machine).
  EXPECT_TRUE(repainted) << "the uncovered part was not painted again while the save held";
  std::printf("uncovered part painted again after %lld ms\n", static_cast<long long>(took.count()));

  // The save goes on to its end: the file, the normal cursor, no box.
  EXPECT_TRUE(WaitFor([&] { return fs::exists(target) && m_screen->Cursor().SameShape(idle); },
                      milliseconds(kSlowSaveMs) + kWindowTimeout));
  EXPECT_TRUE(m_screen->Dialogs(main->id).empty()) << Describe(m_screen->Dialogs(main->id));
  EXPECT_EQ(ReadText(target).substr(0, 2), "BM");
  EXPECT_TRUE(m_lumatra.Running()) << "lumatra ended during the save";
}
