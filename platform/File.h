// The class library's file: whole-file reads and writes, and the exception a failed write raises.
//
// A file opened with modeCreate | modeWrite never damages an existing target with a write that
// does not finish. A new file is made unnamed (O_TMPFILE) in the target's folder and linked in
// by Close() only. An existing regular file is replaced by a rename after the new data has been
// synced (the folder synced after it), where the new file can take over its owner, group,
// extended attributes and permission bits and it has one link; otherwise (several links, an
// owner or attributes a new file cannot have, a folder that takes no new file) the output is
// staged unnamed and Close() rewrites the target in place and syncs it. Either way a kill or a
// power cut before Close() leaves the old file. Where the file system cannot make unnamed files,
// the data goes to a named temporary ".NAME.tmp-XXXXXX" beside the target, removed by an
// abandoned write (an exception, a CFile destroyed without Close) and by SIGINT, SIGTERM and
// SIGHUP. A target that exists but is not a regular file (a device, a FIFO) or names a
// descriptor (/proc/self/fd/N) is opened and written in place, as other tools do; a dangling
// link creates the file it names; a link loop is refused (ELOOP).
//
// Every failure also leaves its file and errno in GetLastFileFailure(), for callers that report
// after the fact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/CString.h"
#include "platform/LargeBlock.h"
#include "platform/Types.h"

// The words a message gives for an errno value: the system's text, except for EFBIG (a write
// past the process's file-size limit), ENOMEM (a file too large to hold) and EOVERFLOW (a file
// larger than its reader takes), which get plain words of their own.
CString FileErrorText(int osError);

class CFileException {
 public:
  enum Cause { none, genericException, fileNotFound, badPath, accessDenied, diskFull, hardIO, endOfFile };

  CFileException(Cause cause, int osError, std::string fileName)
      : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}

  // The cause a system error number stands for: the one place that sorts them.
  static Cause OsErrorToException(int osError);

  // Exceptions are thrown by pointer, as in the class library; the catcher deletes them.
  void Delete() { delete this; }
  // Why the operation failed, in words for a message: FileErrorText(m_lOsError).
  CString GetErrorText() const { return FileErrorText(m_lOsError); }
  // "FILE: reason".
  std::string Describe() const;

  Cause m_cause;
  int m_lOsError;
  std::string m_strFileName;
};

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareDenyNone = 0x0040,
    modeCreate = 0x1000,
    typeBinary = 0x8000,
  };

  CFile() = default;
  ~CFile();  // abandons an uncommitted write: the new data goes, the target stays
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  BOOL Open(const char* path, UINT flags, CFileException* error = nullptr);
  // Returns the count read, fewer at the end of the file; a read error throws CFileException*.
  UINT Read(void* buffer, UINT count);
  // Writes every byte or throws CFileException*.
  void Write(const void* buffer, UINT count);
  // Whether WriteAt can be used: a write into a new or staged file, not one written in place.
  bool CanWriteAt() const;
  // Writes every byte at `offset` of the file being written, whatever was written before and
  // wherever, or throws CFileException*. Calls for parts that do not overlap may come from several
  // threads at once.
  void WriteAt(const void* buffer, std::size_t count, std::uint64_t offset);
  // The descriptor WriteAt writes to, for a writer that takes a file by its descriptor's name
  // (/proc/self/fd/N); -1 where WriteAt cannot be used.
  int WriteAtDescriptor() const { return CanWriteAt() ? m_fd : -1; }
  std::uint64_t GetLength() const;
  // Commits a write (links the new file in, or syncs and renames it over the target); throws
  // CFileException* if that fails, the target then as it was.
  void Close();
  // Closes without committing; never throws.
  void Abort();
  static void Remove(const char* path);  // throws CFileException*

  const std::string& GetFilePath() const { return m_strPath; }

 private:
  enum class Writing { no, inPlace, unnamed, named, staged };

  [[noreturn]] void Throw(int osError);
  int Commit();
  int Sync();
  int LinkUnnamed();
  int ReplaceWithUnnamed();
  bool OpenStaged();
  int RewriteTarget(int targetFd);
  int RewriteFromNewFile();

  int m_fd = -1;         // the file written: the target, a new file or the staging file
  int m_nTargetFd = -1;  // staged: the target, rewritten at the commit
  Writing m_writing = Writing::no;
  bool m_bReplacing = false;  // an existing file is replaced: sync before the rename
  int m_nTempSlot = -1;       // the named temporary's place in the interrupt registry
  std::string m_strPath;      // the target as the caller named it
  std::string m_strTarget;    // the file the commit creates or replaces (links resolved)
  std::string m_strTempPath;  // a named temporary, where one is used
  std::uint64_t m_nWritten = 0;
};

// The last failure the file layer met on this thread (errno 0: none since the last clear).
struct FileFailure {
  std::string path;
  int osError = 0;
};
const FileFailure& GetLastFileFailure();
void ClearLastFileFailure();
// For readers that refuse a file themselves (too large to hold): recorded as the file layer's.
void RecordFileFailure(const std::string& path, int osError);

// Whole-file helpers on top of CFile for code that wants no exceptions; neither throws, even
// when memory runs out.
//
// The file in one uninitialised block. A file larger than maxBytes is refused with EOVERFLOW, one
// whose block cannot be had with ENOMEM; false in every failure, the reason recorded.
struct WholeFile {
  LargeBlockPtr<std::uint8_t> data;
  std::size_t size = 0;
};
bool ReadWholeFile(const char* path, WholeFile& contents, std::uint64_t maxBytes = SIZE_MAX);
bool ReadWholeFile(const char* path, std::string& contents);
// Writes as CFile does; false (target untouched) on any failure.
bool WriteWholeFile(const char* path, const void* data, std::size_t size);

// Test seams. An injector makes the file layer fail as a full disk, an I/O error or a refused
// rename would; each hook returns 0 to go on, or the errno value to fail with.
class FileFaultInjector {
 public:
  virtual ~FileFaultInjector() = default;
  virtual int BeforeOpen(const std::string& /*path*/, UINT /*flags*/) { return 0; }
  virtual int BeforeWrite(const std::string& /*path*/, std::uint64_t /*offset*/, std::size_t /*count*/) { return 0; }
  virtual int BeforeCommit(const std::string& /*path*/) { return 0; }
  // Called where the data is synced to disk (only when an existing file is replaced).
  virtual int BeforeSync(const std::string& /*path*/) { return 0; }
};
// Installs an injector for the whole process (nullptr removes it); returns the previous one.
FileFaultInjector* SetFileFaultInjector(FileFaultInjector* injector);
// Installs an injector for one scope and puts the previous one back.
class ScopedFileFaultInjector {
 public:
  explicit ScopedFileFaultInjector(FileFaultInjector& injector) : m_pPrevious(SetFileFaultInjector(&injector)) {}
  ~ScopedFileFaultInjector() { SetFileFaultInjector(m_pPrevious); }
  ScopedFileFaultInjector(const ScopedFileFaultInjector&) = delete;
  ScopedFileFaultInjector& operator=(const ScopedFileFaultInjector&) = delete;

 private:
  FileFaultInjector* m_pPrevious;
};
// Makes writes take the named-temporary road, as on a file system without O_TMPFILE; returns
// the previous setting.
bool SetUnnamedFilesForTesting(bool allowed);
