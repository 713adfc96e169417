// Saves that fail part-way: every writer (BMP, JPG on both libraries, JPP, JP2 and JPC) against
// a file layer that refuses to open, runs out of room, fails with an I/O error or cannot rename,
// against a real file-size limit, and against folders it cannot write. Each must leave an
// existing target exactly as it was, leave no temporary file behind, and say so where it
// reports: its result (BMP, JPP, JPEG 2000) or its message box (both JPG paths).
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "common/ScriptedHost.h"
#include "common/TestPaths.h"
#include "common/Unprivileged.h"
#include "image/DibImage.h"
#include "image/Documents.h"
#include "image/Jpeg2000.h"
#include "image/JpegLib.h"
#include "platform/ModulePath.h"
#include "platform/dialog/Dialog.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tools/LibjpegMemory.h"
#include "velquin/Velquin.h"

namespace {

using reliability::FaultPlan;
using reliability::ListFolder;

const std::string kPrecious = "the user's earlier file, which no failed save may touch";
constexpr const char* kReturnedZero = "returned 0";

std::string LastBox(const CScriptedHost& host) {
  const auto texts = host.BoxTexts();
  return texts.empty() ? std::string() : texts.back();
}

// Each save returns "" when the writer reported success, else what it reported.
std::string SaveBmp(CDibImage& image, const std::string& path, CScriptedHost&) {
  return image.SaveBmp(path.c_str()) ? "" : kReturnedZero;
}
std::string SaveJpgOwn(CDibImage& image, const std::string& path, CScriptedHost& host) {
  g_nJpegLib = JPEGLIB_ORVO;
  host.ClearBoxes();
  image.SaveJpeg(path.c_str(), 75);
  const std::string last = LastBox(host);
  return last.rfind("nBytes = ", 0) == 0 ? "" : last;
}
std::string SaveJpgIjg(CDibImage& image, const std::string& path, CScriptedHost& host) {
  g_nJpegLib = JPEGLIB_IJG;
  host.ClearBoxes();
  image.SaveJpeg(path.c_str(), 75);
  g_nJpegLib = JPEGLIB_ORVO;
  return LastBox(host);  // this path is silent when it succeeds
}
std::string SaveJpp(CDibImage& image, const std::string& path, CScriptedHost&) {
  return image.SaveJpp(path.c_str()) > 0 ? "" : kReturnedZero;
}
// The temporary BMP in memory meets no file layer; the named one, where no memory file can be
// made, does, and its faults must leave the target as they find it.
std::string SaveJ2k(CDibImage& image, const std::string& path, CScriptedHost&) {
  SetMemoryTemporaryForTesting(false);
  const bool saved = image.SaveJpeg2000(path.c_str(), 1);
  SetMemoryTemporaryForTesting(true);
  return saved ? "" : kReturnedZero;
}

// Each check reads a written file back with a reader independent of the writer where one is at
// hand, and gives the picture's size.
bool SizeOfBmp(const std::string& path, int& width, int& height) {
  CDibImage image;
  if (!image.LoadBmp(path.c_str())) return false;
  width = image.m_nWidth;
  height = image.m_nHeight;
  return true;
}
bool SizeOfJpg(const std::string& path, int& width, int& height) {
  const std::string data = testpaths::ReadFile(path);
  if (data.size() < 4) return false;
  tools::LibjpegReport header;
  if (!tools::LibjpegReadHeader(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), header)) return false;
  width = header.width;
  height = header.height;
  return true;
}
bool SizeOfJpp(const std::string& path, int& width, int& height) {
  CScriptedHost quiet;
  ScopedHost scoped(quiet);
  CDibImage image;
  if (!image.LoadJpp(path.c_str())) return false;
  width = image.m_nWidth;
  height = image.m_nHeight;
  return true;
}
bool SizeOfJ2k(const std::string& path, int& width, int& height) {
  const std::string bmp = path + ".decoded.bmp";
  const bool ok = ImageTranscode(path.c_str(), bmp.c_str(), 0) == 1 && SizeOfBmp(bmp, width, height);
  std::remove(bmp.c_str());
  return ok;
}

struct Writer {
  const char* name;
  const char* ext;
  std::string (*save)(CDibImage&, const std::string&, CScriptedHost&);
  bool (*size)(const std::string&, int&, int&);
  const char* failureReport;  // what the writer says when the file could not be written
};

void PrintTo(const Writer& writer, std::ostream* os) { *os << writer.name; }

const Writer kWriters[] = {
    {"Bmp", "bmp", SaveBmp, SizeOfBmp, kReturnedZero},
    {"JpgOwn", "jpg", SaveJpgOwn, SizeOfJpg, "Can not create jpg file!"},
    {"JpgIjg", "jpg", SaveJpgIjg, SizeOfJpg, "Write Error"},
    {"Jpp", "jpp", SaveJpp, SizeOfJpp, kReturnedZero},
    {"Jp2", "jp2", SaveJ2k, SizeOfJ2k, kReturnedZero},
    {"Jpc", "jpc", SaveJ2k, SizeOfJ2k, kReturnedZero},
};

struct Fault {
  const char* name;
  FaultPlan::Where where;
  int error;
  bool firesForEveryWriter;  // every writer opens, writes from offset 0 and commits
};

void PrintTo(const Fault& fault, std::ostream* os) { *os << fault.name; }

const Fault kFaults[] = {
    {"OpenRefused", FaultPlan::Where::open, EACCES, true},
    {"DiskFullAtFirstWrite", FaultPlan::Where::firstWrite, ENOSPC, true},
    {"DiskFullPartWay", FaultPlan::Where::laterWrite, ENOSPC, false},
    {"IoError", FaultPlan::Where::anyWrite, EIO, true},
    {"RenameRefused", FaultPlan::Where::commit, EPERM, true},
};

// A scratch layout per test: the program's folder (where JPEG 2000 saves put their temporary
// BMP), the folder saved into, and a held picture.
class SaveFixture {
 public:
  explicit SaveFixture(const std::string& pictureFile) {
    const std::string root = testpaths::ScratchDir();
    m_program = root + "/program/";
    m_out = root + "/out/";
    ::mkdir(m_program.c_str(), 0755);
    ::mkdir(m_out.c_str(), 0755);
    SetModuleFilePathForTesting(m_program + "lumatra");
    const std::string source = root + "/source.bmp";
    testpaths::WriteFile(source, pictureFile);
    m_pImage = std::make_unique<CDibImage>();
    m_bLoaded = m_pImage->LoadBmp(source.c_str()) != 0;
  }
  CDibImage& Image() { return *m_pImage; }
  bool Loaded() const { return m_bLoaded; }
  const std::string& Out() const { return m_out; }
  const std::string& Program() const { return m_program; }

 private:
  std::string m_program, m_out;
  std::unique_ptr<CDibImage> m_pImage;
  bool m_bLoaded = false;
};

class SaveFaultTest : public ::testing::TestWithParam<std::tuple<Writer, Fault>> {};

TEST_P(SaveFaultTest, ExistingTargetSurvivesAndTheWriterSaysSo) {
  const Writer& writer = std::get<0>(GetParam());
  const Fault& fault = std::get<1>(GetParam());
  CScriptedHost host;
  ScopedHost scoped(host);
  SaveFixture fixture(reliability::MakeBmp24(37, 23, 7));
  ASSERT_TRUE(fixture.Loaded());
  const std::string name = std::string("picture.") + writer.ext;
  const std::string target = fixture.Out() + name;
  testpaths::WriteFile(target, kPrecious);

  FaultPlan plan(fault.where, fault.error);
  std::string report;
  {
    ScopedFileFaultInjector faults(plan);
    report = writer.save(fixture.Image(), target, host);
  }
  if (fault.firesForEveryWriter) {
    ASSERT_GT(plan.Fired(), 0) << "the fault never reached this writer";
  }
  if (plan.Fired() > 0) {
    EXPECT_EQ(report, writer.failureReport);
    EXPECT_EQ(testpaths::ReadFile(target), kPrecious);
  } else {
    // The fault's moment never came (a writer with one write call): the save must just work.
    EXPECT_EQ(report, "");
    int width = 0, height = 0;
    EXPECT_TRUE(writer.size(target, width, height));
    EXPECT_EQ(width, 37);
    EXPECT_EQ(height, 23);
  }
  EXPECT_EQ(ListFolder(fixture.Out()), std::vector<std::string>{name});
  EXPECT_EQ(ListFolder(fixture.Program()), std::vector<std::string>{});
  EXPECT_TRUE(host.Failures().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, SaveFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kWriters), ::testing::ValuesIn(kFaults)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class SaveFolderTest : public ::testing::TestWithParam<Writer> {
 protected:
  void SetUp() override {
    m_scoped = std::make_unique<ScopedHost>(m_host);
    m_fixture = std::make_unique<SaveFixture>(reliability::MakeBmp1(256, 256, 11));
    ASSERT_TRUE(m_fixture->Loaded());
  }
  std::string Save(const std::string& target) { return GetParam().save(m_fixture->Image(), target, m_host); }

  CScriptedHost m_host;
  std::unique_ptr<ScopedHost> m_scoped;
  std::unique_ptr<SaveFixture> m_fixture;
};

// A disk that fills while the file is being written, for real: the process may write no file
// past half of what this save needs, whoever does the writing (our file layer, the IJG path's
// memory stream, OpenJPEG inside the transcoder).
TEST_P(SaveFolderTest, DiskFullPartWayLeavesTheTargetAndNoTemporaryFile) {
  const Writer& writer = GetParam();
  const std::string name = std::string("picture.") + writer.ext;
  const std::string target = m_fixture->Out() + name;
  const std::string measured = m_fixture->Out() + "measured." + writer.ext;
  ASSERT_EQ(Save(measured), "");
  struct stat st {};
  ASSERT_EQ(::stat(measured.c_str(), &st), 0);
  const auto fullSize = static_cast<std::uint64_t>(st.st_size);
  std::remove(measured.c_str());
  // A JPEG 2000 save first writes the held picture as a temporary BMP, which must still fit.
  std::uint64_t limit = fullSize / 2;
  if (writer.save == SaveJ2k) {
    const auto bmpSize = std::uint64_t{m_fixture->Image().m_dwDibSize} + 14;
    ASSERT_GT(fullSize, bmpSize + 2048) << "the picture must code larger than its BMP";
    limit = (bmpSize + fullSize) / 2;
  }
  testpaths::WriteFile(target, kPrecious);

  std::string report;
  {
    reliability::ScopedFileSizeLimit fileSizeLimit(limit);
    report = Save(target);
  }
  EXPECT_EQ(report, writer.failureReport);
  EXPECT_EQ(testpaths::ReadFile(target), kPrecious);
  EXPECT_EQ(ListFolder(m_fixture->Out()), std::vector<std::string>{name});
  EXPECT_EQ(ListFolder(m_fixture->Program()), std::vector<std::string>{});
}

TEST_P(SaveFolderTest, MissingFolderFailsAndCreatesNothing) {
  const Writer& writer = GetParam();
  EXPECT_EQ(Save(m_fixture->Out() + "no-such-folder/picture." + writer.ext), writer.failureReport);
  EXPECT_EQ(ListFolder(m_fixture->Out()), std::vector<std::string>{});
  EXPECT_EQ(ListFolder(m_fixture->Program()), std::vector<std::string>{});
}

TEST_P(SaveFolderTest, TargetThatIsAFolderStaysAFolder) {
  const Writer& writer = GetParam();
  const std::string name = std::string("picture.") + writer.ext;
  const std::string target = m_fixture->Out() + name;
  ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
  testpaths::WriteFile(target + "/inside.txt", kPrecious);
  EXPECT_EQ(Save(target), writer.failureReport);
  EXPECT_EQ(testpaths::ReadFile(target + "/inside.txt"), kPrecious);
  EXPECT_EQ(ListFolder(m_fixture->Out()), std::vector<std::string>{name});
}

// A folder that takes no new file (mode 555, or sticky and not the saver's) with a target that
// the saver may write: the save goes into the target in place, as `cat > target` would, and the
// file stays the same file; a target the saver may not write still fails and stays as it was.
// Run as a user who owns neither the folder nor the file when the tests run as root.
TEST_P(SaveFolderTest, FolderThatTakesNoNewFileIsWrittenInPlace) {
  const Writer& writer = GetParam();
  const std::string name = std::string("picture.") + writer.ext;
  const std::string target = m_fixture->Out() + name;
  const std::string measured = m_fixture->Out() + "measured." + writer.ext;
  ASSERT_EQ(Save(measured), "");
  const std::string expected = testpaths::ReadFile(measured);
  std::remove(measured.c_str());
  unprivileged::OpenWayTo(m_fixture->Out());

  struct Case {
    const char* name;
    mode_t folderMode, mode;
    bool written;
  };
  const Case cases[] = {
      {"writable target", 0555, 0666, true},
      {"read-only target", 0555, 0444, false},
      {"another's sticky folder", 01777, 0666, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without root the saver owns the file, which a sticky folder lets it replace.
    if (c.folderMode & S_ISVTX && !reliability::RunningAsRoot()) continue;
    testpaths::WriteFile(target, kPrecious);
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    ASSERT_EQ(::chmod(m_fixture->Out().c_str(), c.folderMode), 0);
    const std::string report = unprivileged::Run([&] { return Save(target); });
    ::chmod(m_fixture->Out().c_str(), 0755);
    EXPECT_EQ(ListFolder(m_fixture->Out()), std::vector<std::string>{name});
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (c.written) {
      EXPECT_EQ(report, "");
      EXPECT_TRUE(testpaths::ReadFile(target) == expected) << "the target is not the file a fresh save makes";
    } else {
      EXPECT_EQ(report, writer.failureReport);
      EXPECT_EQ(testpaths::ReadFile(target), kPrecious);
    }
    std::remove(target.c_str());
  }
}

// An ACL of the saver's own making: the owner rw, user 4321 and the owning group r, others
// nothing (the system.posix_acl_access form: a version, then tag, permissions and id each).
std::string AclValue() {
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  const std::uint32_t version = 2;
  const Entry entries[] = {{0x01, 6, kNone}, {0x02, 4, 4321}, {0x04, 4, kNone}, {0x10, 4, kNone}, {0x20, 0, kNone}};
  std::string value(reinterpret_cast<const char*>(&version), sizeof version);
  for (const Entry& e : entries) {
    value.append(reinterpret_cast<const char*>(&e.tag), 2);
    value.append(reinterpret_cast<const char*>(&e.perm), 2);
    value.append(reinterpret_cast<const char*>(&e.id), 4);
  }
  return value;
}

std::string Attribute(const std::string& path, const char* name) {
  char value[512];
  const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("(none: ") + std::strerror(errno) + ")" : std::string(value, static_cast<std::size_t>(n));
}

// What users rely on survives a save over the file, whichever road the save takes: owner and
// group (another user's file saved by root), the link count and the other link's bytes, the
// ACL, an extended attribute and the permission bits.
TEST_P(SaveFolderTest, ReplacedFileKeepsOwnerGroupLinksAclAndAttributes) {
  const Writer& writer = GetParam();
  const std::string name = std::string("picture.") + writer.ext;
  const std::string target = m_fixture->Out() + name;
  const std::string measured = m_fixture->Out() + "measured." + writer.ext;
  ASSERT_EQ(Save(measured), "");
  const std::string expected = testpaths::ReadFile(measured);
  std::remove(measured.c_str());
  const std::string otherFolder = testpaths::ScratchDir();
  const std::string otherLink = otherFolder + "/" + name;

  struct Case {
    const char* name;
    bool otherOwner, secondLink, attributes;
  };
  const Case cases[] = {
      {"one link, attributes", false, false, true},
      {"two links", false, true, false},
      {"another's file, one link", true, false, true},
      {"another's file, two links, attributes", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.otherOwner && !reliability::RunningAsRoot()) continue;  // only root gives files away
    testpaths::WriteFile(target, kPrecious);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(target.c_str(), unprivileged::kUser, unprivileged::kGroup), 0);
    }
    if (c.secondLink) {
      ASSERT_EQ(::link(target.c_str(), otherLink.c_str()), 0);
    }
    const std::string acl = AclValue();
    if (c.attributes) {
      ASSERT_EQ(::setxattr(target.c_str(), "user.lumatra.note", "kept", 4, 0), 0) << std::strerror(errno);
      ASSERT_EQ(::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
          << std::strerror(errno);
    }
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    EXPECT_EQ(Save(target), "");

    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_TRUE(testpaths::ReadFile(target) == expected) << "the target is not the file a fresh save makes";
    if (c.secondLink) {
      EXPECT_TRUE(testpaths::ReadFile(otherLink) == expected) << "the other link kept old bytes";
    }
    if (c.attributes) {
      EXPECT_EQ(Attribute(target, "user.lumatra.note"), "kept");
      EXPECT_EQ(Attribute(target, "system.posix_acl_access"), acl);
    }
    EXPECT_EQ(ListFolder(m_fixture->Out()), std::vector<std::string>{name});
    std::remove(target.c_str());
    std::remove(otherLink.c_str());
  }
}

// Targets that are not plain files, for every writer: a link to a device writes the device and
// leaves link and device as they were; a dangling link creates the file it names; a link loop
// is refused and changes nothing.
TEST_P(SaveFolderTest, DeviceLinkDanglingLinkAndLoop) {
  const Writer& writer = GetParam();
  const std::string& out = m_fixture->Out();
  const std::string device = out + "device." + writer.ext;
  const std::string dangling = out + "dangling." + writer.ext;
  const std::string made = std::string("made.") + writer.ext;
  const std::string loop = out + "loop." + writer.ext;
  ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
  ASSERT_EQ(::symlink(made.c_str(), dangling.c_str()), 0);
  ASSERT_EQ(::symlink(("loop." + std::string(writer.ext)).c_str(), loop.c_str()), 0);

  EXPECT_EQ(Save(device), "");
  struct stat st {};
  ASSERT_EQ(::lstat(device.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  EXPECT_EQ(Save(dangling), "");
  ASSERT_EQ(::lstat(dangling.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  int width = 0, height = 0;
  EXPECT_TRUE(writer.size(out + made, width, height));
  EXPECT_EQ(width, 256);

  EXPECT_EQ(Save(loop), writer.failureReport);
  const std::string ext = writer.ext;
  EXPECT_EQ(ListFolder(out), (std::vector<std::string>{"dangling." + ext, "device." + ext, "loop." + ext, made}));
  EXPECT_EQ(ListFolder(m_fixture->Program()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, SaveFolderTest, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

// Save As ends a failed save with a box naming the file and the reason, after the boxes the
// writer shows itself (which keep their texts and order).
TEST(SaveAsFailureTest, LastBoxNamesTheFileAndTheReason) {
  const struct {
    const char* ext;
    int jpegLib;
    std::vector<std::string> writerBoxes;  // before the reason, in this order
  } kCases[] = {
      {"bmp", JPEGLIB_ORVO, {}},
      {"jpg", JPEGLIB_ORVO, {"nBytes = ", "Can not create jpg file!"}},
      {"jpg", JPEGLIB_IJG, {"Output file write error --- out of disk space?", "Write Error"}},
      {"jpp", JPEGLIB_ORVO, {"nBytes = "}},
      {"jp2", JPEGLIB_ORVO, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.ext) + (c.jpegLib == JPEGLIB_IJG ? " IJG" : ""));
    CScriptedHost host;
    ScopedHost scoped(host);
    SaveFixture fixture(reliability::MakeBmp24(37, 23, 7));
    ASSERT_TRUE(fixture.Loaded());
    const std::string target = fixture.Out() + "picture." + c.ext;
    testpaths::WriteFile(target, kPrecious);
    host.ExpectFileDialog(target);
    if (std::string(c.ext) != "bmp" && std::string(c.ext) != "jpp") {
      host.ExpectDialog([](CDialog& d) {
        d.ClickButton(IDOK);
        return d.GetModalResult();
      });
    }
    g_nJpegLib = c.jpegLib;
    FaultPlan plan(FaultPlan::Where::firstWrite, ENOSPC);
    // Injected faults reach the JPEG 2000 save through its named temporary BMP only.
    SetMemoryTemporaryForTesting(false);
    {
      ScopedFileFaultInjector faults(plan);
      SaveImageAs(fixture.Image());
    }
    SetMemoryTemporaryForTesting(true);
    g_nJpegLib = JPEGLIB_ORVO;
    const std::vector<std::string> boxes = host.BoxTexts();
    ASSERT_EQ(boxes.size(), c.writerBoxes.size() + 1);
    for (std::size_t i = 0; i < c.writerBoxes.size(); ++i)
      EXPECT_EQ(boxes[i].rfind(c.writerBoxes[i], 0), 0u) << boxes[i];
    EXPECT_EQ(boxes.back(), "Can not save " + target + ": " + std::strerror(ENOSPC) + ".");
    EXPECT_EQ(testpaths::ReadFile(target), kPrecious);
    EXPECT_TRUE(host.Failures().empty());
  }
}

}  // namespace
