// lumatra-cli's JPEG 2000 to BMP conversion, the transcoder writing into the save's own file: the
// file, its size and the open are those of OpenImage followed by a BMP SaveImage, for the corpus at
// several thread counts and for pictures decoded in bands, over new and existing targets; the
// existing target's permissions, owner and links fare as in the ordinary save. Targets written in
// place, other formats and every failure (damaged input, missing or locked folder, the file-size
// limit) give nothing and leave the target as it was, for the ordinary open and save to report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openjpeg.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "J2kTestSupport.h"
#include "common/ScriptedHost.h"
#include "common/TestPaths.h"
#include "common/Unprivileged.h"
#include "image/DibImage.h"
#include "image/ImageOperations.h"
#include "image/Jpeg2000ToBmp.h"
#include "platform/File.h"
#include "platform/Host.h"

namespace {

using j2ktest::FilesIn;
using j2ktest::Gradient;
using j2ktest::Picture;

// What OpenImage followed by a BMP SaveImage gave: the file, or nothing where either failed.
struct Ordinary {
  bool saves = false;
  std::string bytes;
  long long bytesWritten = -1;
};

bool IsJpeg2000Name(const std::string& path) {
  std::string ext = path.substr(path.find_last_of('.') + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == "jp2" || ext == "jpc" || ext == "j2k" || ext == "j2c";
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// A lossless JPEG 2000 file of the picture made by OpenJPEG itself (one tile).
bool OpenJpegFile(const std::string& path, bool jp2, const Picture& picture) {
  std::vector<j2ktest::Component> components(static_cast<std::size_t>(picture.channels));
  for (int c = 0; c < picture.channels; ++c) {
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) components[c].data.push_back(picture.At(x, y, c));
    }
  }
  std::string why;
  const int space = picture.channels == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB;
  const bool made = j2ktest::OpenJpegEncode(path, jp2, picture.width, picture.height, space, components, why);
  EXPECT_TRUE(made) << why;
  return made;
}

// The save's road where the file system makes no unnamed files: a named temporary beside the target.
class ScopedUnnamedFiles {
 public:
  explicit ScopedUnnamedFiles(bool allowed) : m_previous(SetUnnamedFilesForTesting(allowed)) {}
  ~ScopedUnnamedFiles() { SetUnnamedFilesForTesting(m_previous); }
  ScopedUnnamedFiles(const ScopedUnnamedFiles&) = delete;
  ScopedUnnamedFiles& operator=(const ScopedUnnamedFiles&) = delete;

 private:
  bool m_previous;
};

class Jpeg2000ToBmpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = testpaths::ScratchDir();
    ASSERT_EQ(::mkdir(Out().c_str(), 0755), 0);
  }
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }
  std::string Out() const { return m_dir + "/out"; }
  static OpenRequest Open(const std::string& input, int threads) {
    return {input, ImageFormat::jpeg2000, JpegLibrary::own, threads};
  }
  static SaveRequest Save(const std::string& target, int threads) {
    SaveRequest save{target, ImageFormat::bmp};
    save.threads = threads;
    return save;
  }

  Ordinary OpenThenSave(const std::string& input, int threads) {
    Ordinary ordinary;
    CDibImage image;
    const OperationResult opened = OpenImage(image, Open(input, threads));
    if (!opened.Succeeded() || !opened.opensWindow || !image.HasImage() || opened.inputCut) return ordinary;
    const std::string plain = Path("plain.bmp");
    const OperationResult saved = SaveImage(image, Save(plain, threads));
    EXPECT_TRUE(saved.Succeeded()) << saved.reason;
    EXPECT_TRUE(saved.messages.empty());
    ordinary.saves = saved.Succeeded();
    ordinary.bytes = testpaths::ReadFile(plain);
    ordinary.bytesWritten = saved.bytesWritten;
    std::remove(plain.c_str());
    return ordinary;
  }

  // Converts input into target, which holds `before` or is absent, and expects what the ordinary
  // path gave: the same file, size and open, or nothing at all with the target as it was.
  void ExpectConvertsAsOrdinary(const std::string& input, int threads, const Ordinary& ordinary,
                                const std::string& target, const std::optional<std::string>& before) {
    SCOPED_TRACE(input + ", " + std::to_string(threads) + " threads, " + (before ? "over a file" : "a new file"));
    std::remove(target.c_str());
    if (before) testpaths::WriteFile(target, *before);
    const std::vector<std::string> names = Sorted(FilesIn(Out()));
    const std::optional<ConvertedInBands> done = ConvertJpeg2000ToBmp(Open(input, threads), Save(target, threads));
    ASSERT_EQ(done.has_value(), ordinary.saves);
    if (done) {
      EXPECT_TRUE(done->opened.Succeeded());
      EXPECT_TRUE(done->opened.opensWindow);
      EXPECT_FALSE(done->opened.inputCut);
      EXPECT_TRUE(done->opened.messages.empty());
      EXPECT_TRUE(done->saved.Succeeded());
      EXPECT_TRUE(done->saved.messages.empty());
      EXPECT_EQ(done->saved.bytesWritten, ordinary.bytesWritten);
      const std::string written = testpaths::ReadFile(target);
      EXPECT_EQ(written.size(), ordinary.bytes.size());
      EXPECT_TRUE(written == ordinary.bytes) << "the file differs from the ordinary save's";
    } else if (before) {
      EXPECT_TRUE(testpaths::ReadFile(target) == *before);
    } else {
      EXPECT_FALSE(testpaths::FileExists(target));
    }
    // Nothing else beside it (a temporary of an unfinished write).
    std::vector<std::string> expected = names;
    if (done && !before) expected.push_back(target.substr(target.rfind('/') + 1));
    EXPECT_EQ(Sorted(FilesIn(Out())), Sorted(expected));
    std::remove(target.c_str());
  }

  CScriptedHost m_host;  // records any box shown
  ScopedHost m_scope{m_host};
  std::string m_dir;
};

}  // namespace

TEST_F(Jpeg2000ToBmpTest, CorpusFilesGiveTheFileOfAnOpenAndASave) {
  REQUIRE_CORPUS();
  int files = 0, converted = 0;
  for (const std::string& input : testpaths::CorpusFiles("j2k")) {
    if (!IsJpeg2000Name(input)) continue;
    ++files;
    for (int threads : {1, 2, 7}) {
      const Ordinary ordinary = OpenThenSave(input, threads);
      if (ordinary.saves && threads == 1) ++converted;
      const std::string target = Out() + "/x.bmp";
      ExpectConvertsAsOrdinary(input, threads, ordinary, target, std::nullopt);
      // An existing file longer than the new one is replaced whole, not overwritten at its start.
      ExpectConvertsAsOrdinary(input, threads, ordinary, target,
                               std::string(std::max<std::size_t>(ordinary.bytes.size() + 4099, 4096), 'o'));
    }
  }
  std::printf("%d JPEG 2000 files, %d converted\n", files, converted);
  EXPECT_GE(files, 50);
  EXPECT_GE(converted, 30);
  EXPECT_TRUE(m_host.Boxes().empty());
}

// Large enough for the transcoder to decode in bands of rows from three threads on (each band at
// least 2^19 pixels and 64 rows): 4 bands at 4 threads, and 6 (RGB), 4 (grey) or 8 (the lossy
// save, coded as two tiles of rows) at 8. One thread decodes the picture whole, which gives the
// reference; odd widths pad the BMP's rows. Cut short, each gives nothing and the target stays.
TEST_F(Jpeg2000ToBmpTest, PicturesDecodedInBandsGiveTheFileOfAnOpenAndASave) {
  struct Case {
    const char* name;
    int width, height, channels;
    bool openJpeg;  // made lossless by OpenJPEG; otherwise saved at 20:1 by SaveImage
  };
  for (const Case& c : {Case{"rgb.jp2", 2101, 1500, 3, true}, Case{"grey.jpc", 1503, 1401, 1, true},
                        Case{"lossy.jp2", 3000, 2900, 3, false}}) {
    SCOPED_TRACE(c.name);
    const Picture picture = Gradient(c.width, c.height, c.channels);
    const std::string input = Path(c.name);
    if (c.openJpeg) {
      ASSERT_TRUE(OpenJpegFile(input, c.name[std::string(c.name).size() - 1] == '2', picture));
    } else {
      testpaths::WriteFile(Path("source.bmp"), j2ktest::Bmp24(picture));
      CDibImage source;
      ASSERT_TRUE(source.LoadBmp(Path("source.bmp").c_str()));
      std::remove(Path("source.bmp").c_str());
      SaveRequest save{input, ImageFormat::jpeg2000};
      save.ratio = 20;
      ASSERT_TRUE(SaveImage(source, save).Succeeded());
    }
    const Ordinary whole = OpenThenSave(input, 1);
    ASSERT_TRUE(whole.saves);
    if (c.openJpeg) {
      // The reference itself against the picture OpenJPEG was given.
      Picture decoded;
      std::string why;
      ASSERT_TRUE(j2ktest::ReadDecodedBmp(whole.bytes, decoded, why)) << why;
      EXPECT_TRUE(decoded.samples == picture.samples);
    }
    const std::string target = Out() + "/banded.bmp";
    for (int threads : {4, 8}) {
      EXPECT_TRUE(OpenThenSave(input, threads).bytes == whole.bytes) << threads << " threads, the ordinary open";
      ExpectConvertsAsOrdinary(input, threads, whole, target, std::nullopt);
      ExpectConvertsAsOrdinary(input, threads, whole, target, std::string(whole.bytes.size() + 1, 'o'));
    }
    const std::string bytes = testpaths::ReadFile(input);
    for (const std::size_t kept : {bytes.size() / 2, bytes.size() * 9 / 10, bytes.size() - 100}) {
      testpaths::WriteFile(Path("cut.jp2"), bytes.substr(0, kept));
      const Ordinary cut = OpenThenSave(Path("cut.jp2"), 8);
      EXPECT_FALSE(cut.saves) << kept << " bytes";
      ExpectConvertsAsOrdinary(Path("cut.jp2"), 8, cut, target, std::string("old bytes"));
    }
    std::remove(input.c_str());
  }
}

TEST_F(Jpeg2000ToBmpTest, TargetsWrittenInPlaceAndOtherFormatsAreNotTaken) {
  const std::string input = Path("small.jp2");
  ASSERT_TRUE(OpenJpegFile(input, true, Gradient(40, 30, 3)));
  ASSERT_EQ(::mkfifo((Out() + "/fifo.bmp").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((Out() + "/folder.bmp").c_str(), 0755), 0);
  testpaths::WriteFile(Out() + "/open.bmp", "");
  const int held = ::open((Out() + "/open.bmp").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string descriptor = "/proc/self/fd/" + std::to_string(held);
  const std::vector<std::string> names = Sorted(FilesIn(Out()));

  struct Case {
    const char* what;
    ImageFormat from;
    std::string target;
    ImageFormat to;
  };
  const Case cases[] = {
      {"a FIFO", ImageFormat::jpeg2000, Out() + "/fifo.bmp", ImageFormat::bmp},
      {"a device", ImageFormat::jpeg2000, "/dev/null", ImageFormat::bmp},
      {"a descriptor", ImageFormat::jpeg2000, descriptor, ImageFormat::bmp},
      {"a folder", ImageFormat::jpeg2000, Out() + "/folder.bmp", ImageFormat::bmp},
      {"a JPG save", ImageFormat::jpeg2000, Out() + "/x.bmp", ImageFormat::jpg},
      {"a JPP save", ImageFormat::jpeg2000, Out() + "/x.bmp", ImageFormat::jpp},
      {"a JPEG 2000 save", ImageFormat::jpeg2000, Out() + "/x.bmp", ImageFormat::jpeg2000},
      {"an unsupported save", ImageFormat::jpeg2000, Out() + "/x.bmp", ImageFormat::unsupported},
      {"a BMP open", ImageFormat::bmp, Out() + "/x.bmp", ImageFormat::bmp},
      {"a JPG open", ImageFormat::jpg, Out() + "/x.bmp", ImageFormat::bmp},
      {"a JPP open", ImageFormat::jpp, Out() + "/x.bmp", ImageFormat::bmp},
      {"an unsupported open", ImageFormat::unsupported, Out() + "/x.bmp", ImageFormat::bmp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenRequest open = Open(input, 2);
    open.format = c.from;
    SaveRequest save = Save(c.target, 2);
    save.format = c.to;
    EXPECT_FALSE(ConvertJpeg2000ToBmp(open, save));
    EXPECT_EQ(Sorted(FilesIn(Out())), names);
    EXPECT_EQ(testpaths::ReadFile(Out() + "/open.bmp"), "");
    EXPECT_TRUE(FilesIn(Out() + "/folder.bmp").empty());
  }
  struct stat st {};
  ASSERT_EQ(::stat((Out() + "/fifo.bmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ::close(held);
}

TEST_F(Jpeg2000ToBmpTest, DamagedInputsAndMissingFoldersLeaveTheTargetAsItWas) {
  const std::string whole = Path("whole.jp2");
  ASSERT_TRUE(OpenJpegFile(whole, true, Gradient(300, 200, 3)));
  const std::string bytes = testpaths::ReadFile(whole);
  struct Case {
    const char* what;
    std::string contents;  // of the input; none: no input at all
    bool opens;            // by the ordinary path
  };
  const Case cases[] = {
      {"empty", "", false},
      {"only the signature box", bytes.substr(0, 12), false},
      {"cut in its header", bytes.substr(0, 200), false},
      {"cut in its picture data", bytes.substr(0, bytes.size() / 2), false},
      {"without its last two bytes", bytes.substr(0, bytes.size() - 2), false},
      {"text", "no JPEG 2000 file in here", false},
      {"missing", "-", false},
      {"whole", bytes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string input = Path("input.jp2");
    std::remove(input.c_str());
    if (c.contents != "-") testpaths::WriteFile(input, c.contents);
    for (int threads : {1, 4}) {
      const Ordinary ordinary = OpenThenSave(input, threads);
      EXPECT_EQ(ordinary.saves, c.opens);
      // A named temporary, where no unnamed file can be made, is removed as well.
      const ScopedUnnamedFiles road(threads == 1);
      ExpectConvertsAsOrdinary(input, threads, ordinary, Out() + "/x.bmp", std::nullopt);
      ExpectConvertsAsOrdinary(input, threads, ordinary, Out() + "/x.bmp", std::string("old bytes"));
    }
  }
  if (!testpaths::SharedDir().empty()) {
    for (const std::string& input : testpaths::CorpusFiles("j2k/bad")) {
      const Ordinary ordinary = OpenThenSave(input, 2);
      ExpectConvertsAsOrdinary(input, 2, ordinary, Out() + "/x.bmp", std::string("old bytes"));
    }
  }
  // No such folder: nothing made on the way.
  EXPECT_FALSE(ConvertJpeg2000ToBmp(Open(whole, 2), Save(Path("none/x.bmp"), 2)));
  EXPECT_FALSE(testpaths::FileExists(Path("none")));
}

// The file-size limit (ulimit -f) stops the transcoder's writes with EFBIG, not SIGXFSZ: in the
// header, or part way through the bands (those at the file's start written, the later ones not).
TEST_F(Jpeg2000ToBmpTest, TheFileSizeLimitLeavesTheTargetAsItWas) {
  const std::string input = Path("large.jp2");
  ASSERT_TRUE(OpenJpegFile(input, true, Gradient(1600, 1400, 3)));
  const std::string target = Out() + "/x.bmp";
  testpaths::WriteFile(target, "old bytes");
  for (const rlim_t limit : {rlim_t{10}, rlim_t{3} << 20}) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::to_string(limit) + " bytes, " + std::to_string(threads) + " threads");
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit lowered{};
        ::getrlimit(RLIMIT_FSIZE, &lowered);
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
        ::_exit(ConvertJpeg2000ToBmp(Open(input, threads), Save(target, threads)) ? 1 : 0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      EXPECT_EQ(WEXITSTATUS(status), 0) << "converted past the limit";
      EXPECT_EQ(testpaths::ReadFile(target), "old bytes");
      EXPECT_EQ(FilesIn(Out()), std::vector<std::string>{"x.bmp"});
    }
  }
}

// A user who may not write in the target's folder: a new file cannot be made, and nothing is; an
// existing file that user may write is rewritten in place, as the ordinary save does; one that user
// may not write stays. CI runs as root, so the test drops to an unprivileged user.
TEST_F(Jpeg2000ToBmpTest, AFolderTheUserCannotWriteIn) {
  const std::string input = Path("small.jp2");
  ASSERT_TRUE(OpenJpegFile(input, true, Gradient(120, 90, 3)));
  const Ordinary ordinary = OpenThenSave(input, 2);
  ASSERT_TRUE(ordinary.saves);
  const std::string locked = Path("locked");
  ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
  const std::string writable = locked + "/writable.bmp", readOnly = locked + "/read-only.bmp";
  testpaths::WriteFile(writable, "old bytes");
  testpaths::WriteFile(readOnly, "old bytes");
  ASSERT_EQ(::chmod(writable.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);  // as root: another user's folder
  }
  ASSERT_EQ(::chmod(input.c_str(), 0644), 0);
  unprivileged::OpenWayTo(locked);
  const std::string report = unprivileged::Run([&] {
    std::string failures;
    for (int threads : {1, 4}) {
      if (ConvertJpeg2000ToBmp(Open(input, threads), Save(locked + "/new.bmp", threads))) failures += "new file made; ";
      if (ConvertJpeg2000ToBmp(Open(input, threads), Save(readOnly, threads))) failures += "read-only file taken; ";
      const std::optional<ConvertedInBands> done = ConvertJpeg2000ToBmp(Open(input, threads), Save(writable, threads));
      if (!done || done->saved.bytesWritten != ordinary.bytesWritten) failures += "writable file not converted; ";
      if (testpaths::ReadFile(writable) != ordinary.bytes) failures += "writable file differs; ";
      testpaths::WriteFile(writable, "old bytes");
    }
    return failures;
  });
  ::chmod(locked.c_str(), 0755);
  EXPECT_EQ(report, "");
  EXPECT_EQ(testpaths::ReadFile(readOnly), "old bytes");
  EXPECT_EQ(Sorted(FilesIn(locked)), (std::vector<std::string>{"read-only.bmp", "writable.bmp"}));
}

// An existing target keeps what the ordinary save keeps: its permission bits and owner, its other
// hard links (which then show the new bytes), and a symbolic link to it. A new file gets the mode
// of a new file of the ordinary save. Both where unnamed files can be made and where they cannot.
TEST_F(Jpeg2000ToBmpTest, AReplacedTargetKeepsWhatTheOrdinarySaveKeeps) {
  const std::string input = Path("small.jp2");
  ASSERT_TRUE(OpenJpegFile(input, true, Gradient(77, 41, 3)));
  const Ordinary ordinary = OpenThenSave(input, 2);
  ASSERT_TRUE(ordinary.saves);
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    mode_t mode;  // 0: no file there before
    bool otherOwner, hardLink, symbolicLink;
  };
  const Case cases[] = {
      {"new", 0, false, false, false},
      {"0600", 0600, false, false, false},
      {"0640", 0640, false, false, false},
      {"0604", 0604, false, false, false},
      {"0755", 0755, false, false, false},
      {"02755", 02755, false, false, false},
      {"0200", 0200, false, false, false},
      {"0444", 0444, false, false, false},
      {"another owner's", 0644, true, false, false},
      {"with a second hard link", 0640, false, true, false},
      {"behind a symbolic link", 0640, false, false, true},
  };
  for (const bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + std::string(unnamed ? "" : ", through a named temporary"));
      const ScopedUnnamedFiles road(unnamed);
      if (c.otherOwner && !root) continue;  // only root can give a file away
      // The same target made twice: one for the ordinary save, one for the conversion.
      struct Made {
        std::string named, file, link;
      };
      const auto make = [&](const std::string& folderName) {
        const std::string folder = Path(folderName);
        ::mkdir(folder.c_str(), 0755);
        Made made{folder + "/x.bmp", folder + "/x.bmp", folder + "/other.bmp"};
        if (c.symbolicLink) {
          made.file = folder + "/real.bmp";
          EXPECT_EQ(::symlink("real.bmp", made.named.c_str()), 0);
        }
        if (c.mode == 0) return made;
        testpaths::WriteFile(made.file, std::string(10000, 'o'));
        EXPECT_EQ(::chmod(made.file.c_str(), c.mode), 0);
        if (c.otherOwner) {
          EXPECT_EQ(::chown(made.file.c_str(), unprivileged::kUser, unprivileged::kGroup), 0);
        }
        if (c.hardLink) {
          EXPECT_EQ(::link(made.file.c_str(), made.link.c_str()), 0);
        }
        return made;
      };
      const std::string tag = std::to_string(&c - cases) + (unnamed ? "u" : "n");
      const Made plain = make("plain" + tag), converted = make("converted" + tag);

      CDibImage image;
      const OperationResult opened = OpenImage(image, Open(input, 2));
      ASSERT_TRUE(opened.Succeeded());
      const bool plainSaved = SaveImage(image, Save(plain.named, 2)).Succeeded();
      const std::optional<ConvertedInBands> done = ConvertJpeg2000ToBmp(Open(input, 2), Save(converted.named, 2));
      ASSERT_EQ(done.has_value(), plainSaved);
      EXPECT_TRUE(testpaths::ReadFile(converted.named) == testpaths::ReadFile(plain.named));
      if (plainSaved) {
        EXPECT_TRUE(testpaths::ReadFile(converted.named) == ordinary.bytes);
      }
      struct stat want {
      }, got{};
      ASSERT_EQ(::stat(plain.file.c_str(), &want), 0);
      ASSERT_EQ(::stat(converted.file.c_str(), &got), 0);
      EXPECT_EQ(got.st_mode, want.st_mode);
      EXPECT_EQ(got.st_uid, want.st_uid);
      EXPECT_EQ(got.st_gid, want.st_gid);
      EXPECT_EQ(got.st_nlink, want.st_nlink);
      if (c.mode != 0) {
        EXPECT_EQ(got.st_mode & 07777, c.mode);
      }
      if (c.hardLink) {
        EXPECT_TRUE(testpaths::ReadFile(converted.link) == testpaths::ReadFile(plain.link));
        EXPECT_EQ(got.st_ino, ([&] {
                    struct stat other {};
                    ::stat(converted.link.c_str(), &other);
                    return other.st_ino;
                  })());
      }
      if (c.symbolicLink) {
        struct stat link {};
        ASSERT_EQ(::lstat(converted.named.c_str(), &link), 0);
        EXPECT_TRUE(S_ISLNK(link.st_mode));
      }
      EXPECT_EQ(Sorted(FilesIn(Path("converted" + tag))), Sorted(FilesIn(Path("plain" + tag))));
    }
  }
}

// A target that is the input itself, behind a second hard link or a symbolic link: the transcoder
// reads the whole input before the commit touches it, so the file ends as the ordinary open and
// save leave it (the BMP under both names).
TEST_F(Jpeg2000ToBmpTest, ATargetThatIsTheInputItself) {
  const std::string source = Path("source.jp2");
  ASSERT_TRUE(OpenJpegFile(source, true, Gradient(1600, 1400, 3)));
  const Ordinary ordinary = OpenThenSave(source, 4);
  ASSERT_TRUE(ordinary.saves);
  for (const bool hardLink : {true, false}) {
    SCOPED_TRACE(hardLink ? "a hard link" : "a symbolic link");
    const std::string input = Out() + "/in.jp2", target = Out() + "/in.bmp";
    std::remove(input.c_str());
    std::remove(target.c_str());
    testpaths::WriteFile(input, testpaths::ReadFile(source));
    ASSERT_EQ(hardLink ? ::link(input.c_str(), target.c_str()) : ::symlink("in.jp2", target.c_str()), 0);
    const std::optional<ConvertedInBands> done = ConvertJpeg2000ToBmp(Open(input, 4), Save(target, 4));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->saved.bytesWritten, ordinary.bytesWritten);
    EXPECT_TRUE(testpaths::ReadFile(target) == ordinary.bytes);
    EXPECT_TRUE(testpaths::ReadFile(input) == ordinary.bytes);
    EXPECT_EQ(Sorted(FilesIn(Out())), (std::vector<std::string>{"in.bmp", "in.jp2"}));
  }
}
