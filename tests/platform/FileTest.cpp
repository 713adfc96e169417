#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/TestPaths.h"
#include "platform/File.h"

namespace {

using testpaths::FileExists;
using testpaths::ReadFile;
using testpaths::WriteFile;

struct FailingWrites : FileFaultInjector {
  int error;
  explicit FailingWrites(int e) : error(e) {}
  int BeforeWrite(const std::string&, std::uint64_t offset, std::size_t) override { return offset > 0 ? error : 0; }
};

struct InstalledFaults {
  FileFaultInjector* previous;
  explicit InstalledFaults(FileFaultInjector& f) : previous(SetFileFaultInjector(&f)) {}
  ~InstalledFaults() { SetFileFaultInjector(previous); }
};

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
  EXPECT_EQ(ReadFile(target), "old contents");
  EXPECT_EQ(FilesIn(dir), 1);
}

TEST(CFile, DiskFullPartWayThrowsAndKeepsOldFile) {
  const std::string dir = testpaths::ScratchDir();
  const std::string target = dir + "/out.bin";
  WriteFile(target, "old contents");
  FailingWrites faults(ENOSPC);
  InstalledFaults installed(faults);
  CFile file;
  ASSERT_TRUE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite));
  file.Write("head", 4);
  try {
    file.Write("tail", 4);
    FAIL() << "want CFileException";
  } catch (CFileException* e) {
    EXPECT_EQ(e->m_cause, CFileException::diskFull);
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
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(WriteWholeFile(target.c_str(), "yz", 2));
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(target), "yz");
}

TEST(CFile, WriteThroughSymlinkReplacesItsDestination) {
  const std::string dir = testpaths::ScratchDir();
  WriteFile(dir + "/real.bin", "old");
  ASSERT_EQ(symlink("real.bin", (dir + "/link.bin").c_str()), 0);
  ASSERT_TRUE(WriteWholeFile((dir + "/link.bin").c_str(), "new", 3));
  struct stat st {};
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
    CFile::Remove((dir + "/a").c_str());
    FAIL() << "want CFileException";
  } catch (CFileException* e) {
    e->Delete();
  }
}

}  // namespace
