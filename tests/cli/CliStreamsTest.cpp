// lumatra-cli as one stage of a pipeline: the image alone on standard output, every word on
// standard error (none at all with --quiet on success), standard input and output standing in
// for files byte for byte, and the JPG library chosen by what the own decoder can read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CliSupport.h"
#include "common/TestPaths.h"
#include "tools/Bmp24.h"

namespace fs = std::filesystem;

namespace {

using namespace clitest;

class CliStreamsTest : public ScratchTest {
 protected:
  // The bytes of IN converted to a file named OUT in the scratch folder.
  std::string ConvertToFile(const std::vector<std::string>& options, const std::string& in, const std::string& out) {
    std::vector<std::string> args = {"convert", in, dir + "/" + out};
    args.insert(args.end(), options.begin(), options.end());
    const Result r = RunCli(args);
    EXPECT_EQ(r.status, 0) << Describe(r);
    return testpaths::ReadFile(dir + "/" + out);
  }
};

// Layouts OrvoJpegLib refuses and the IJG library reads.
const struct {
  const char* corpus;
  const char* layout;
} kIjgOnly[] = {
    {"jpeg/libjpeg-turbo/testimgp.jpg", "progressive"},
    {"jpeg/libjpeg-turbo/testimggray.jpg", "greyscale"},
    {"jpeg/libjpeg-turbo/testimgari.jpg", "arithmetic-coded"},
    {"jpeg/libjxl/flower_small.q85_420_non_interleaved.jpg", "non-interleaved"},
};

TEST_F(CliStreamsTest, RefusedLayoutExitsOneWithTheReasonAndTheHint) {
  REQUIRE_CORPUS();
  for (const auto& c : kIjgOnly) {
    SCOPED_TRACE(c.corpus);
    const std::string input = CopyAs(c.corpus, "in.jpg");
    const Result r = RunCli({"convert", input, dir + "/o.bmp"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(Contains(r.err, "[Lumatra] Format not supported, sorry!\n")) << r.err;
    EXPECT_TRUE(Contains(r.err, "lumatra-cli: cannot read '" + input + "' as a JPG file\n")) << r.err;
    EXPECT_TRUE(Contains(r.err, std::string("lumatra-cli: OrvoJpegLib does not decode this layout (") + c.layout +
                                    "); the IJG library reads it: use --lib ijg or --lib auto\n"))
        << r.err;
    EXPECT_FALSE(fs::exists(dir + "/o.bmp"));
  }
  // No hint where the IJG library cannot read the file either (12-bit samples), nor for a
  // file that is no JPEG at all.
  for (const char* corpus : {"jpeg/libjpeg-turbo/testorig12.jpg", "bmp/wuffs/hat.bmp"}) {
    SCOPED_TRACE(corpus);
    const Result r = RunCli({"convert", CopyAs(corpus, "in.jpg"), dir + "/o.bmp"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_FALSE(Contains(r.err, "--lib")) << r.err;
  }
}

TEST_F(CliStreamsTest, AutoReadsAsIjgWhereOwnRefusesAndAsOwnElsewhere) {
  REQUIRE_CORPUS();
  for (const auto& c : kIjgOnly) {
    SCOPED_TRACE(c.corpus);
    const std::string input = CopyAs(c.corpus, "in.jpg");
    const std::string ijg = ConvertToFile({"--lib", "ijg"}, input, "ijg.bmp");
    const Result r = RunCli({"convert", "--lib=auto", input, dir + "/auto.bmp"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_TRUE(r.err.empty()) << r.err;  // the IJG reader shows no box, and no refusal is shown
    EXPECT_FALSE(ijg.empty());
    EXPECT_TRUE(testpaths::ReadFile(dir + "/auto.bmp") == ijg);
  }
  // Layouts OrvoJpegLib decodes: its pixels, its boxes (notes and the decoding time).
  for (const char* corpus : {"jpeg/libjpeg-turbo/testorig.jpg", "jpeg/jpeg-decoder/restarts.jpg"}) {
    SCOPED_TRACE(corpus);
    const std::string input = CopyAs(corpus, "in.jpg");
    const std::string own = ConvertToFile({}, input, "own.bmp");
    const Result r = RunCli({"convert", "--lib", "auto", input, dir + "/auto.bmp"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_TRUE(Contains(r.err, "[Lumatra] Decoding time = ")) << r.err;
    EXPECT_TRUE(testpaths::ReadFile(dir + "/auto.bmp") == own);
  }
  // Writing JPG: OrvoJpegLib's bytes, also after an IJG read.
  const std::string hat = CopyAs("bmp/wuffs/hat.bmp", "hat.bmp");
  const std::string own = ConvertToFile({}, hat, "own.jpg");
  EXPECT_TRUE(ConvertToFile({"--lib", "auto"}, hat, "auto.jpg") == own);
  EXPECT_FALSE(ConvertToFile({"--lib", "ijg"}, hat, "ijg.jpg") == own);
  const std::string progressive = CopyAs("jpeg/libjpeg-turbo/testimgp.jpg", "p.jpg");
  ASSERT_FALSE(ConvertToFile({"--lib", "ijg"}, progressive, "p.bmp").empty());
  const std::string ownOfIjgPixels = ConvertToFile({}, dir + "/p.bmp", "p-own.jpg");
  EXPECT_TRUE(ConvertToFile({"--lib", "auto"}, progressive, "p-auto.jpg") == ownOfIjgPixels);
}

// Every source format through standard input and to standard output, against the same
// conversion between files.
TEST_F(CliStreamsTest, StandardInputAndOutputCarryTheBytesOfFiles) {
  REQUIRE_CORPUS();
  // --from takes the type in any case, with or without its dot.
  const struct {
    const char* corpus;
    const char* name;
    const char* from;
  } sources[] = {
      {"bmp/wuffs/hat.bmp", "in.bmp", "bmp"},
      {"jpeg/libjpeg-turbo/testorig.jpg", "in.jpg", "jpg"},
      {"j2k/conformance/a2_colr.j2c", "in.jpc", "JPC"},
      {"j2k/openjpeg/relax.jp2", "in.jp2", ".jp2"},
  };
  for (const auto& source : sources) {
    const std::string input = CopyAs(source.corpus, source.name);
    const std::string bytes = testpaths::ReadFile(input);
    for (const char* to : {"bmp", "jpg", "JPP", "jpc", "jp2"}) {
      SCOPED_TRACE(std::string(source.corpus) + " to " + to);
      const std::string file = ConvertToFile({"--quality", "60"}, input, std::string("file.") + to);
      ASSERT_FALSE(file.empty());
      const Result piped = RunCli({"convert", "-", "-", "--from", source.from, "--to", to, "--quality=60"}, "", bytes);
      ASSERT_EQ(piped.status, 0) << Describe(piped);
      EXPECT_TRUE(piped.out == file) << piped.out.size() << " bytes on standard output, " << file.size()
                                     << " in the file";
      const Result toStdout = RunCli({"convert", input, "-", "-t", to, "--quality", "60"});
      ASSERT_EQ(toStdout.status, 0) << Describe(toStdout);
      EXPECT_TRUE(toStdout.out == file);
    }
    const std::string out = dir + "/from-stdin.bmp";
    const Result fromStdin = RunCli({"convert", "--from", source.from, "-", out}, "", bytes);
    ASSERT_EQ(fromStdin.status, 0) << Describe(fromStdin);
    EXPECT_TRUE(fromStdin.out.empty());
    EXPECT_TRUE(testpaths::ReadFile(out) == ConvertToFile({}, input, "file-again.bmp"));
  }
  // Failures on the streams: the reason on standard error, nothing on standard output.
  Result r = RunCli({"convert", "-", "-", "--from", "jpg", "--to", "bmp"}, "", "not a picture");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_TRUE(Contains(r.err, "lumatra-cli: cannot read standard input as a JPG file")) << r.err;
  r = RunCli({"convert", CopyAs("bmp/wuffs/hat.bmp", "hat.bmp"), "-", "--to", "jpg", "--quality", "0"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.empty()) << r.out;
}

// What a FIFO's reader gets.
class FifoReader {
 public:
  explicit FifoReader(std::string path) : m_path(std::move(path)), m_thread([this] { Read(); }) {}
  // Waits for the writer's end; a writer that never opened the FIFO is stood in for.
  std::string Finish() {
    if (const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
    m_thread.join();
    return m_received;
  }

 private:
  void Read() {
    const int fd = ::open(m_path.c_str(), O_RDONLY);
    char buffer[65536];
    ssize_t n;
    while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0) m_received.append(buffer, static_cast<size_t>(n));
    if (fd >= 0) ::close(fd);
  }
  std::string m_path;
  std::string m_received;
  std::thread m_thread;
};

// A FIFO as OUT gets the very bytes a file gets, for every type: JPEG 2000, whose writer seeks
// back, is made whole first and then copied in.
TEST_F(CliStreamsTest, FifoGetsTheBytesOfAFile) {
  REQUIRE_CORPUS();
  const std::string input = CopyAs("bmp/wuffs/hat.bmp", "in.bmp");
  for (const char* to : {"bmp", "jpg", "jpp", "jpc", "jp2"}) {
    SCOPED_TRACE(to);
    const std::string file = ConvertToFile({"--quality", "60"}, input, std::string("file.") + to);
    ASSERT_FALSE(file.empty());
    const std::string fifo = dir + "/pipe." + to;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FifoReader reader(fifo);
    const Result r = RunCli({"convert", input, fifo, "--quality", "60"});
    const std::string received = reader.Finish();
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_TRUE(received == file) << received.size() << " bytes through the FIFO, " << file.size() << " in the file";
  }
}

// A name without an extension that stands for an existing device or FIFO (here through a link)
// gets no default extension: the device or FIFO takes the output as BMP, Save As's default
// type, or as the type --to names, and no file appears beside it.
TEST_F(CliStreamsTest, DeviceOrFifoWithoutExtensionGetsBmpAndNoNewFile) {
  REQUIRE_CORPUS();
  const std::string input = CopyAs("bmp/wuffs/hat.bmp", "in.bmp");
  const std::string bmp = ConvertToFile({}, input, "file.bmp");
  const std::string sink = dir + "/sink";
  ASSERT_EQ(::symlink("/dev/null", sink.c_str()), 0);
  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string viaLink = dir + "/to-pipe";
  ASSERT_EQ(::symlink("pipe", viaLink.c_str()), 0);
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<std::string> before = names();

  Result r = RunCli({"convert", "-q", input, sink});
  EXPECT_EQ(r.status, 0) << Describe(r);
  FifoReader reader(fifo);
  r = RunCli({"convert", "-q", input, viaLink});
  const std::string received = reader.Finish();
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_TRUE(received == bmp) << received.size() << " bytes through the FIFO";
  const std::string jpg = ConvertToFile({"--quality", "60"}, input, "file.jpg");
  std::remove((dir + "/file.jpg").c_str());
  r = RunCli({"convert", "-q", input, sink, "--to", "jpg"});
  EXPECT_EQ(r.status, 0) << Describe(r);
  FifoReader jpgReader(fifo);
  r = RunCli({"convert", "-q", input, viaLink, "--to", "jpg", "--quality", "60"});
  const std::string receivedJpg = jpgReader.Finish();
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_TRUE(receivedJpg == jpg) << receivedJpg.size() << " bytes through the FIFO as JPG";
  // JPEG 2000, whose form the transcoder tells by the name, both forms.
  for (const char* to : {"jp2", "jpc"}) {
    SCOPED_TRACE(to);
    const std::string file = ConvertToFile({"--ratio", "20"}, input, std::string("file.") + to);
    std::remove((dir + "/file." + to).c_str());
    r = RunCli({"convert", "-q", input, sink, "--to", to});
    EXPECT_EQ(r.status, 0) << Describe(r);
    FifoReader j2kReader(fifo);
    r = RunCli({"convert", "-q", input, viaLink, "--to", to, "--ratio", "20"});
    const std::string receivedJ2k = j2kReader.Finish();
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_TRUE(receivedJ2k == file) << receivedJ2k.size() << " bytes through the FIFO, " << file.size()
                                     << " in a file";
  }
  EXPECT_EQ(names(), before);
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A failed copy between a stream and the saved image names the side that failed: standard input
// a folder (it cannot be read), standard output or a device that is full.
TEST_F(CliStreamsTest, FailedStreamCopyNamesTheSideThatFailed) {
  REQUIRE_CORPUS();
  const std::string input = CopyAs("bmp/wuffs/hat.bmp", "in.bmp");
  const std::string full = dir + "/full";
  ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0);
  const std::string nospace = std::strerror(ENOSPC);
  const struct {
    const char* what;
    std::string redirected;
    int status;
    std::string message;
  } cases[] = {
      {"standard input a folder", "convert -q - '" + dir + "/o.bmp' --from bmp < '" + dir + "'", 1,
       std::string("lumatra-cli: cannot read standard input: ") + std::strerror(EISDIR) + "\n"},
      {"standard output full", "convert -q '" + input + "' - --to bmp > /dev/full", 3,
       "lumatra-cli: cannot write standard output: " + nospace + "\n"},
      {"a full device for JPEG 2000", "convert -q '" + input + "' '" + full + "' --to jp2", 3,
       "lumatra-cli: '" + full + "' not written: cannot write it: " + nospace + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string err = dir + "/err";
    const int raw = std::system(("'" LUMATRA_CLI "' " + c.redirected + " 2> '" + err + "'").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.status);
    EXPECT_EQ(testpaths::ReadFile(err), c.message);
  }
}

// lumatra-cli with args, standard output into out and TMPDIR set to a folder of the test's.
pid_t StartWithTmpdir(const std::vector<std::string>& args, const std::string& tmp, int out, int other = -1) {
  CliArgv argv(args);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (other >= 0) ::close(other);  // the pipe's reading end is the test's alone
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(out, 1);
    ::dup2(devnull, 2);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(argv.program(), argv.data());
    ::_exit(127);
  }
  return pid;
}

// A save to standard output: the file to put out is staged where no kill can leave it behind.
pid_t StartToStdout(const std::string& in, const std::string& to, const std::string& tmp, int out, int other = -1) {
  return StartWithTmpdir({"convert", "-q", in, "-", "--to", to}, tmp, out, other);
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// A save to standard output killed at moments spread over it, or cut short by a reader that
// closes the pipe after ten bytes (SIGPIPE, as for any Unix tool), leaves nothing in TMPDIR.
TEST_F(CliStreamsTest, StandardOutputKilledOrCutShortLeavesNothingInTmpdir) {
  tools::Picture24 picture(2000, 1500);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x)
      picture.Set(x, y, static_cast<std::uint8_t>(x + y), 90, static_cast<std::uint8_t>(x ^ y));
  }
  const std::string input = dir + "/large.bmp";
  ASSERT_TRUE(tools::WriteBmp24(input, picture));
  const std::string tmp = dir + "/tmp";
  fs::create_directory(tmp);
  for (const char* to : {"bmp", "jpg", "jp2"}) {
    SCOPED_TRACE(to);
    {
      SCOPED_TRACE("a reader that stops after ten bytes");
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      const pid_t pid = StartToStdout(input, to, tmp, fds[1], fds[0]);
      ::close(fds[1]);
      char head[10];
      EXPECT_EQ(::read(fds[0], head, sizeof head), static_cast<ssize_t>(sizeof head));
      ::close(fds[0]);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) ||
                  (WIFEXITED(status) && WEXITSTATUS(status) == 1))
          << "status " << status;
      EXPECT_EQ(NamesIn(tmp), std::vector<std::string>{});
    }
    for (int delayMs : {0, 2, 5, 10, 20, 40, 80, 160}) {
      for (int signal : {SIGKILL, SIGTERM, SIGINT}) {
        SCOPED_TRACE(std::to_string(delayMs) + " ms, signal " + std::to_string(signal));
        const int devnull = ::open("/dev/null", O_WRONLY);
        const pid_t pid = StartToStdout(input, to, tmp, devnull);
        ::close(devnull);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(pid, signal);
        ::waitpid(pid, nullptr, 0);
        EXPECT_EQ(NamesIn(tmp), std::vector<std::string>{});
        for (const std::string& name : NamesIn(tmp)) fs::remove_all(tmp + "/" + name);
      }
    }
  }
}

// compare saves and opens every codec's file many times over: killed at any moment, it leaves
// nothing in TMPDIR either.
TEST_F(CliStreamsTest, CompareKilledLeavesNothingInTmpdir) {
  tools::Picture24 picture(600, 400);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x)
      picture.Set(x, y, static_cast<std::uint8_t>(x * y), 40, static_cast<std::uint8_t>(y));
  }
  const std::string input = dir + "/picture.bmp";
  ASSERT_TRUE(tools::WriteBmp24(input, picture));
  const std::string tmp = dir + "/tmp";
  fs::create_directory(tmp);
  for (int delayMs : {5, 20, 60, 150, 300}) {
    for (int signal : {SIGKILL, SIGTERM}) {
      SCOPED_TRACE(std::to_string(delayMs) + " ms, signal " + std::to_string(signal));
      const int devnull = ::open("/dev/null", O_WRONLY);
      const pid_t pid = StartWithTmpdir({"compare", input}, tmp, devnull);
      ::close(devnull);
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      ::kill(pid, signal);
      ::waitpid(pid, nullptr, 0);
      EXPECT_EQ(NamesIn(tmp), std::vector<std::string>{});
      for (const std::string& name : NamesIn(tmp)) fs::remove_all(tmp + "/" + name);
    }
  }
}

TEST_F(CliStreamsTest, QuietPrintsNothingOnSuccessAndKeepsFailures) {
  REQUIRE_CORPUS();
  const std::string hat = CopyAs("bmp/wuffs/hat.bmp", "hat.bmp");
  const std::string restarts = CopyAs("jpeg/jpeg-decoder/restarts.jpg", "restarts.jpg");
  // Statistics, decoding times and the decoder's notes ("comp 0 samp_factor", "restart_interval").
  const std::vector<std::vector<std::string>> successes = {
      {"convert", hat, dir + "/q.jpg"},
      {"convert", dir + "/q.jpg", dir + "/q.jpp"},
      {"convert", dir + "/q.jpp", dir + "/q.bmp"},
      {"convert", restarts, dir + "/r.jp2"},
      {"convert", "--to", "jpg", "--out-dir", dir + "/out", restarts},
  };
  fs::create_directory(dir + "/out");
  for (const auto& loudArgs : successes) {
    SCOPED_TRACE(::testing::PrintToString(loudArgs));
    const Result loud = RunCli(loudArgs);
    ASSERT_EQ(loud.status, 0) << Describe(loud);
    EXPECT_FALSE(loud.err.empty());
    for (const char* option : {"-q", "--quiet"}) {
      std::vector<std::string> args = loudArgs;
      args.insert(args.begin() + 1, option);
      const Result quiet = RunCli(args);
      ASSERT_EQ(quiet.status, 0) << Describe(quiet);
      EXPECT_TRUE(quiet.err.empty()) << quiet.err;
      // A batch's result lines are its output, quiet or not.
      EXPECT_EQ(quiet.out, loud.out);
    }
  }
  // Failures: every box and the reason.
  testpaths::WriteFile(dir + "/bad.jpg", "\xFF\xD8 not much");
  const Result r = RunCli({"convert", "-q", dir + "/bad.jpg", dir + "/o.bmp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "[Lumatra] Format not supported, sorry!\n")) << r.err;
  EXPECT_TRUE(Contains(r.err, "lumatra-cli: cannot read '" + dir + "/bad.jpg' as a JPG file")) << r.err;
  const Result hint = RunCli({"convert", "-q", CopyAs("jpeg/libjpeg-turbo/testimgp.jpg", "p.jpg"), dir + "/o.bmp"});
  EXPECT_TRUE(Contains(hint.err, "use --lib ijg or --lib auto")) << hint.err;
}

}  // namespace
