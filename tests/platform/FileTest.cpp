/*
 * Checks the file layer against real files: reading, replacing a target only on Close, following
 * links, and reporting failures. Tests that touch the disk work in a scratch folder that must
 * start empty, because many of them count or list its entries to catch a leftover temporary. Disk
 * faults come from injectors, which act while a ScopedFileFaultInjector holds them. The CFileRoads
 * tests run twice, once for each way of writing a replacement. The last failure is kept outside
 * the CFile objects and is read back after the failing call.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/TestPaths.h"
#include "platform/File.h"

namespace {

using testpaths::FileExists;
using testpaths::ReadFile;
using testpaths::WriteFile;

// Lets a write at offset 0 through and fails later ones, which puts the fault in the middle of a
// file. A return of 0 means no fault.
struct FailingWrites : FileFaultInjector {
  int error;
  explicit FailingWrites(int e) : error(e) {}
  int BeforeWrite(const std::string&, std::uint64_t offset, std::size_t) override { return offset > 0 ? error : 0; }
};

// Counts hidden entries as well, so a temporary whose name starts with a dot is not missed.
int FilesIn(const std::string& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(CFile, ReadsWholeFileAndReportsLength) {
  const std::string dir = testpaths::ScratchDir();
  WriteFile(dir + "/a.bin", "hello world");
  CFile file;
  ASSERT_TRUE(file.Open((dir + "/a.bin").c_str(), CFile::modeRead));
  EXPECT_EQ(file.GetLength(), 11u);
  // Zero-filled and longer than the file, so the 11 bytes read are followed by the terminator that
  // EXPECT_STREQ needs. Asking for 32 bytes must give a short count, not an error.
  char buffer[32] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 11u);
  EXPECT_STREQ(buffer, "hello world");
}

TEST(CFile, OpenReportsMissingFileAndFolder) {
  const std::string dir = testpaths::ScratchDir();
  CFile file;
  CFileException error(CFileException::none, 0, "");
  EXPECT_FALSE(file.Open((dir + "/missing").c_str(), CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  // open(2) accepts a folder for reading, so this refusal needs a check beyond the system call.
  // This call and the next also pass no exception object, which must be allowed on failure.
  EXPECT_FALSE(file.Open(dir.c_str(), CFile::modeRead));
  EXPECT_FALSE(file.Open((dir + "/no/such/folder/x").c_str(), CFile::modeCreate | CFile::modeWrite));
}

TEST(CFile, WriteReplacesTargetOnlyWhenClosed) {
  const std::string dir = testpaths::ScratchDir();
  const std::string target = dir + "/out.bin";
  WriteFile(target, "old contents");
  {
    CFile file;
    ASSERT_TRUE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite));
    file.Write("new", 3);
    // The new bytes are already written but must not be visible under the target's name before
    // Close.
    EXPECT_EQ(ReadFile(target), "old contents");
    file.Close();
  }
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(FilesIn(dir), 1);
}

TEST(CFile, AbandonedWriteKeepsOldFileAndLeavesNoTemporary) {
  const std::string dir = testpaths::ScratchDir();
  const std::string target = dir + "/out.bin";
  WriteFile(target, "old contents");
  {
    CFile file;
    ASSERT_TRUE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite));
    file.Write("partial", 7);
  }  // destroyed without Close
  // Looked at after the block, because it is the destructor of the unclosed file that has to
  // discard the new data. A count of 1 shows that the temporary went with it.
  EXPECT_EQ(ReadFile(target), "old contents");
  EXPECT_EQ(FilesIn(dir), 1);
}

TEST(CFile, DiskFullPartWayThrowsAndKeepsOldFile) {
  const std::string dir = testpaths::ScratchDir();
  const std::string target = dir + "/out.bin";
  WriteFile(target, "old contents");
  FailingWrites faults(ENOSPC);
  // Declared before the file, so the faults are still installed when the file is destroyed.
  ScopedFileFaultInjector installed(faults);
  CFile file;
  ASSERT_TRUE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite));
  file.Write("head", 4);
  try {
    // "head" went to offset 0 and passed; this write starts at offset 4 and gets ENOSPC.
    file.Write("tail", 4);
    FAIL() << "want CFileException";
  } catch (CFileException* e) {
    EXPECT_EQ(e->m_cause, CFileException::diskFull);
    // The exception is thrown as a pointer, so the handler must release it with Delete.
    e->Delete();
  }
  file.Abort();
  EXPECT_EQ(ReadFile(target), "old contents");
  EXPECT_EQ(FilesIn(dir), 1);
}

TEST(CFile, ExistingTargetKeepsPermissionBits) {
  const std::string dir = testpaths::ScratchDir();
  const std::string target = dir + "/out.bin";
  WriteFile(target, "x");
  // chmod is not subject to the umask, so the old file has exactly 0640. The replacement is a new
  // file on disk and would lose these bits if they were not carried over.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(WriteWholeFile(target.c_str(), "yz", 2));
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mask removes the file type and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(target), "yz");
}

TEST(CFile, WriteThroughSymlinkReplacesItsDestination) {
  const std::string dir = testpaths::ScratchDir();
  WriteFile(dir + "/real.bin", "old");
  // The link text is relative and counts from the link's own folder, not from the working
  // directory of the test.
  ASSERT_EQ(symlink("real.bin", (dir + "/link.bin").c_str()), 0);
  ASSERT_TRUE(WriteWholeFile((dir + "/link.bin").c_str(), "new", 3));
  struct stat st {};
  // lstat looks at the link itself. A rename onto the link's name would have left a regular file
  // here and the old contents in real.bin.
  ASSERT_EQ(lstat((dir + "/link.bin").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(dir + "/real.bin"), "new");
}

TEST(CFile, RemoveDeletesAndThrowsForMissing) {
  const std::string dir = testpaths::ScratchDir();
  WriteFile(dir + "/a", "1");
  CFile::Remove((dir + "/a").c_str());
  EXPECT_FALSE(FileExists(dir + "/a"));
  try {
    // The name is gone by now, so the same call has to throw.
    CFile::Remove((dir + "/a").c_str());
    FAIL() << "want CFileException";
  } catch (CFileException* e) {
    e->Delete();
  }
}

// Sorted, since directory iteration has no fixed order and the results are compared with whole
// lists. Names come without their folder, and hidden ones are included.
std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Uses lstat so that the link is not followed; a dangling link still counts as one, and a missing
// path gives false.
bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Counts the syncs a save makes, and may fail them.
struct SyncWatch : FileFaultInjector {
  int syncs = 0;
  // Zero lets the sync go ahead; any other value is the error it fails with. The count rises
  // either way.
  int error = 0;
  int BeforeSync(const std::string&) override {
    ++syncs;
    return error;
  }
};

// Both roads a write can take: an unnamed file linked in (where the file system has O_TMPFILE)
// and a named temporary renamed over the target.
class CFileRoads : public ::testing::TestWithParam<bool> {
 protected:
  // The setting outlives a single test, so the previous value is kept and put back in TearDown,
  // which runs even after a failed ASSERT in the test body. A parameter of true selects the
  // unnamed file.
  void SetUp() override { m_bPrevious = SetUnnamedFilesForTesting(GetParam()); }
  void TearDown() override { SetUnnamedFilesForTesting(m_bPrevious); }
  bool Unnamed() const { return GetParam(); }

  // GoogleTest builds a new fixture for each test, so ScratchDir is called anew for every one.
  const std::string dir = testpaths::ScratchDir();

 private:
  bool m_bPrevious = true;
};

TEST_P(CFileRoads, UnfinishedWriteShowsNoNewNameExceptTheNamedTemporary) {
  const std::string target = dir + "/out.bin";
  for (bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "replacing" : "new file");
    if (exists) WriteFile(target, "old");
    {
      CFile file;
      ASSERT_TRUE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite));
      file.Write("new data", 8);
      const std::vector<std::string> during = NamesIn(dir);
      // With no old file the folder shows 0 names on the unnamed road and 1 on the named one; with
      // an old file it shows 1 and 2.
      const std::size_t expected = (exists ? 1 : 0) + (Unnamed() ? 0 : 1);
      ASSERT_EQ(during.size(), expected);
      if (!Unnamed()) {
        // rfind with position 0 can match only at the start, so this is a prefix test; what
        // follows the prefix is left open.
        const auto temporary = std::find_if(during.begin(), during.end(),
                                            [](const std::string& n) { return n.rfind(".out.bin.tmp-", 0) == 0; });
        EXPECT_NE(temporary, during.end());
      }
    }  // abandoned
    EXPECT_EQ(NamesIn(dir), exists ? std::vector<std::string>{"out.bin"} : std::vector<std::string>{});
    if (exists) {
      EXPECT_EQ(ReadFile(target), "old");
    }
    // A complete save after the abandoned one shows that nothing left behind gets in its way.
    ASSERT_TRUE(WriteWholeFile(target.c_str(), "done", 4));
    EXPECT_EQ(ReadFile(target), "done");
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"out.bin"});
    std::filesystem::remove(target);
  }
}

TEST_P(CFileRoads, NewFileTakesTheUmaskAndReplacedFileKeepsItsBits) {
  // A new file asks for 0666, and 0666 without the bits of 027 is 0640. The kept file has 0604,
  // which the same mask would cut to 0600, so the two expectations tell a masked mode from a
  // preserved one.
  const mode_t previous = ::umask(027);
  const std::string fresh = dir + "/fresh.bin";
  const std::string kept = dir + "/kept.bin";
  WriteFile(kept, "x");
  ASSERT_EQ(::chmod(kept.c_str(), 0604), 0);
  const bool wroteFresh = WriteWholeFile(fresh.c_str(), "a", 1);
  const bool wroteKept = WriteWholeFile(kept.c_str(), "b", 1);
  ::umask(previous);
  // Both results are checked only after the umask is restored: it belongs to the whole process,
  // and a failed ASSERT leaves the test at once.
  ASSERT_TRUE(wroteFresh && wroteKept);
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// Replacing syncs the new data before the rename, so that a power cut leaves the old file or
// the new one; a new file has nothing to lose and is not synced.
TEST_P(CFileRoads, OnlyAReplacingSaveSyncsAndAFailedSyncKeepsTheOldFile) {
  const std::string target = dir + "/out.bin";
  SyncWatch watch;
  ScopedFileFaultInjector installed(watch);
  // The same target serves three saves: the first creates it, the second replaces it, and the
  // third replaces it with a failing sync.
  ASSERT_TRUE(WriteWholeFile(target.c_str(), "first", 5));
  EXPECT_EQ(watch.syncs, 0);
  ASSERT_TRUE(WriteWholeFile(target.c_str(), "second", 6));
  EXPECT_EQ(watch.syncs, 1);
  // From here BeforeSync returns EIO. The save must stop before the new data takes the target's
  // name, so "second" survives, and the temporary has to go as well.
  watch.error = EIO;
  EXPECT_FALSE(WriteWholeFile(target.c_str(), "third", 5));
  EXPECT_EQ(ReadFile(target), "second");
  EXPECT_EQ(GetLastFileFailure().osError, EIO);
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"out.bin"});
}

// Bool() supplies false and true; the lambda turns them into readable endings for the test names.
INSTANTIATE_TEST_SUITE_P(BothRoads, CFileRoads, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unnamed" : "NamedTemporary"; });

// A target that is not a regular file is written in place, as a shell redirection would.
TEST(CFileTargets, FifoIsWrittenInPlace) {
  const std::string dir = testpaths::ScratchDir();
  const std::string fifo = dir + "/pipe.jpg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing blocks until a reader has it open, so the reader needs a thread of
  // its own. Its loop ends when the writer closes and read returns 0.
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    char buffer[256];
    ssize_t n;
    while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(n));
    if (fd >= 0) ::close(fd);
  });
  const bool written = WriteWholeFile(fifo.c_str(), "through the pipe", 16);
  // Joined before any check: received may be read only once the thread is done, and leaving the
  // test with a joinable thread would end the process.
  reader.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(received, "through the pipe");
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  // Still a FIFO, so the save wrote into it and did not rename a regular file over it.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"pipe.jpg"});
}

// A link to a device node: the device stays a device and the link stays a link.
TEST(CFileTargets, LinkToADeviceWritesTheDevice) {
  const std::string dir = testpaths::ScratchDir();
  const std::string link = dir + "/out.jpg";
  ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
  SyncWatch watch;
  ScopedFileFaultInjector installed(watch);
  EXPECT_TRUE(WriteWholeFile(link.c_str(), "discarded", 9));
  // Nothing is replaced here, so there is no old content that a sync would have to protect.
  EXPECT_EQ(watch.syncs, 0);
  EXPECT_TRUE(IsLink(link));
  struct stat st {};
  // stat on the device path itself: a character device there means that no regular file took its
  // place.
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  char target[64] = {};
  // readlink adds no terminator. The zero fill and the byte held back supply it.
  ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/dev/null");
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"out.jpg"});
}

TEST(CFileTargets, DanglingLinksCreateTheFileTheyName) {
  const std::string dir = testpaths::ScratchDir();
  ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
  // relative to the link's own folder, through a second dangling link, and absolute
  ASSERT_EQ(::symlink("sub/first", (dir + "/a.jpg").c_str()), 0);
  // This link counts from sub, so a.jpg leads through sub/first to sub/made.jpg. Resolving it
  // against the outer folder would create made.jpg there, which the listing below would show.
  ASSERT_EQ(::symlink("made.jpg", (dir + "/sub/first").c_str()), 0);
  ASSERT_EQ(::symlink((dir + "/absolute.jpg").c_str(), (dir + "/b.jpg").c_str()), 0);
  ASSERT_TRUE(WriteWholeFile((dir + "/a.jpg").c_str(), "one", 3));
  ASSERT_TRUE(WriteWholeFile((dir + "/b.jpg").c_str(), "two", 3));
  // The files must appear at the far ends while all three links stay links.
  EXPECT_TRUE(IsLink(dir + "/a.jpg"));
  EXPECT_TRUE(IsLink(dir + "/sub/first"));
  EXPECT_TRUE(IsLink(dir + "/b.jpg"));
  EXPECT_EQ(ReadFile(dir + "/sub/made.jpg"), "one");
  EXPECT_EQ(ReadFile(dir + "/absolute.jpg"), "two");
  EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"a.jpg", "absolute.jpg", "b.jpg", "sub"}));
  EXPECT_EQ(NamesIn(dir + "/sub"), (std::vector<std::string>{"first", "made.jpg"}));
}

TEST(CFileTargets, LinkLoopIsRefusedWithItsReason) {
  const std::string dir = testpaths::ScratchDir();
  // Each link names the other, so following them never reaches a file.
  ASSERT_EQ(::symlink("b.jpg", (dir + "/a.jpg").c_str()), 0);
  ASSERT_EQ(::symlink("a.jpg", (dir + "/b.jpg").c_str()), 0);
  CFile file;
  CFileException error(CFileException::none, 0, "");
  EXPECT_FALSE(file.Open((dir + "/a.jpg").c_str(), CFile::modeCreate | CFile::modeWrite, &error));
  EXPECT_EQ(error.m_lOsError, ELOOP);
  EXPECT_EQ(error.GetErrorText().str(), std::strerror(ELOOP));
  // The recorded path is the one the caller gave, not a link met on the way.
  EXPECT_EQ(GetLastFileFailure().path, dir + "/a.jpg");
  EXPECT_EQ(GetLastFileFailure().osError, ELOOP);
  EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST(CFileFailure, ReasonsInWords) {
  // The first three errors have wording of their own; the other two use the system's text.
  const struct {
    int error;
    std::string text;
  } kCases[] = {
      {EFBIG, "the file size limit was exceeded"},
      {ENOMEM, "not enough memory to hold the file"},
      {EOVERFLOW, "the file is too large for this program to read"},
      {ENOSPC, std::strerror(ENOSPC)},
      {EACCES, std::strerror(EACCES)},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FileErrorText(c.error).str(), c.text);
    // The cause is none, so the text must come from the error number alone.
    EXPECT_EQ(CFileException(CFileException::none, c.error, "f").GetErrorText().str(), c.text);
  }
  EXPECT_EQ(CFileException(CFileException::diskFull, ENOSPC, "/x/y.bmp").Describe(),
            std::string("/x/y.bmp: ") + std::strerror(ENOSPC));
}

TEST(CFileFailure, EveryFailureLeavesItsFileAndReason) {
  const std::string dir = testpaths::ScratchDir();
  // Earlier tests in the same process may have left a failure behind, so the record is cleared
  // before it is expected to be empty.
  ClearLastFileFailure();
  EXPECT_EQ(GetLastFileFailure().osError, 0);
  std::string contents;
  EXPECT_FALSE(ReadWholeFile((dir + "/missing.jpp").c_str(), contents));
  EXPECT_EQ(GetLastFileFailure().path, dir + "/missing.jpp");
  EXPECT_EQ(GetLastFileFailure().osError, ENOENT);

  FailingWrites faults(ENOSPC);
  {
    ScopedFileFaultInjector installed(faults);
    const std::string big(100, 'x');
    CFile file;
    ASSERT_TRUE(file.Open((dir + "/full.bmp").c_str(), CFile::modeCreate | CFile::modeWrite));
    file.Write(big.data(), 10);
    try {
      // The first 10 bytes went to offset 0 and passed; this write starts at offset 10 and fails.
      file.Write(big.data(), 10);
      FAIL() << "want CFileException";
    } catch (CFileException* e) {
      EXPECT_EQ(e->m_lOsError, ENOSPC);
      e->Delete();
    }
  }
  // Read after the file and the injector are gone: cleaning up the unfinished file must not
  // overwrite the reason for the failure.
  EXPECT_EQ(GetLastFileFailure().path, dir + "/full.bmp");
  EXPECT_EQ(GetLastFileFailure().osError, ENOSPC);
}

TEST(WholeFile, ReadsIntoOneBlockAndRefusesPastTheLimit) {
  const std::string dir = testpaths::ScratchDir();
  // The explicit length of 10 keeps the leading zero byte, where a plain C string would end. The
  // space after \x01 ends the escape; without it the b would be read as another hex digit.
  WriteFile(dir + "/a.jpp", std::string("\x00\x01 binary\xff", 10));
  WriteFile(dir + "/empty.jpp", "");
  WholeFile whole;
  ASSERT_TRUE(ReadWholeFile((dir + "/a.jpp").c_str(), whole));
  ASSERT_EQ(whole.size, 10u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole.data.get()), whole.size), ReadFile(dir + "/a.jpp"));
  ASSERT_TRUE(ReadWholeFile((dir + "/empty.jpp").c_str(), whole));
  EXPECT_EQ(whole.size, 0u);
  // An empty file still gives a block, so null data, as checked for the refused read below, does
  // not also stand for an empty file.
  EXPECT_NE(whole.data, nullptr);

  WholeFile refused;
  // The limit is inclusive: 10 bytes are refused at 9 and accepted at 10, into the same object
  // that was just refused.
  EXPECT_FALSE(ReadWholeFile((dir + "/a.jpp").c_str(), refused, 9));
  EXPECT_EQ(refused.data, nullptr);
  EXPECT_EQ(GetLastFileFailure().osError, EOVERFLOW);
  EXPECT_TRUE(ReadWholeFile((dir + "/a.jpp").c_str(), refused, 10));
}

// Under `ulimit -f` a write past the limit is an ordinary error (EFBIG), not death by SIGXFSZ.
TEST(WholeFile, FileSizeLimitIsAWriteErrorNotASignal) {
  const std::string dir = testpaths::ScratchDir();
  const std::string target = dir + "/big.bmp";
  WriteFile(target, "old");
  // The size limit and the signal setting are changed only in the child, so the test process and
  // later tests keep theirs.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The default action of SIGXFSZ kills the process. Setting it here rules out an inherited
    // ignore that would hide a write which does not deal with the signal itself.
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered. The 65536 bytes written below are far beyond 4096, so the
    // write cannot complete.
    limit.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string data(1 << 16, 'p');
    const bool written = WriteWholeFile(target.c_str(), data.data(), data.size());
    ::_exit(!written && GetLastFileFailure().osError == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Tells death by a signal from an ordinary exit before the exit code is read. The child reports
  // through that code alone, as it leaves with _exit and skips the test framework's own ending.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail with EFBIG";
  // The failed save in the child must leave the old file and no temporary, as any other write
  // error does.
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"big.bmp"});
}

}  // namespace
