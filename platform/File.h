// The class library's file: whole-file reads and writes, and the exception a failed write raises.
//
// A file opened with modeCreate | modeWrite is written beside its target under a temporary name
// and renamed over the target only by Close(); a failed or abandoned write (an exception, or a
// CFile destroyed without Close) removes the temporary file, so an existing target is never
// damaged by a save that does not finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Types.h"

class CFileException {
 public:
  enum Cause { none, genericException, fileNotFound, badPath, accessDenied, diskFull, hardIO, endOfFile };

  CFileException(Cause cause, int osError, std::string fileName)
      : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}

  // Exceptions are thrown by pointer, as in the class library; the catcher deletes them.
  void Delete() { delete this; }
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
  ~CFile();  // abandons an uncommitted write: the temporary file goes, the target stays
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  BOOL Open(const char* path, UINT flags, CFileException* error = nullptr);
  // Returns the count read, fewer at the end of the file; a read error throws CFileException*.
  UINT Read(void* buffer, UINT count);
  // Writes every byte or throws CFileException*.
  void Write(const void* buffer, UINT count);
  std::uint64_t GetLength() const;
  // Commits a write (flush, then rename over the target); throws CFileException* if that fails.
  void Close();
  // Closes without committing; never throws.
  void Abort();
  static void Remove(const char* path);  // throws CFileException*

  const std::string& GetFilePath() const { return m_strPath; }

 private:
  [[noreturn]] void Throw(int osError);

  int m_fd = -1;
  bool m_bWriting = false;
  std::string m_strPath;      // the target as the caller named it
  std::string m_strTarget;    // the file the commit replaces (a link's destination)
  std::string m_strTempPath;  // where a write goes until Close()
  std::uint64_t m_nWritten = 0;
};

// Whole-file helpers on top of CFile for code that wants no exceptions.
bool ReadWholeFile(const char* path, std::string& contents);
// Writes through a temporary file and a rename; false (target untouched) on any failure.
bool WriteWholeFile(const char* path, const void* data, std::size_t size);

// Test seam: lets tests make the file layer fail as a full disk, an I/O error or a refused
// rename would. Each hook returns 0 to go on, or the errno value to fail with.
class FileFaultInjector {
 public:
  virtual ~FileFaultInjector() = default;
  virtual int BeforeOpen(const std::string& /*path*/, UINT /*flags*/) { return 0; }
  virtual int BeforeWrite(const std::string& /*path*/, std::uint64_t /*offset*/, std::size_t /*count*/) { return 0; }
  virtual int BeforeCommit(const std::string& /*path*/) { return 0; }
};
// Installs an injector for the whole process (nullptr removes it); returns the previous one.
FileFaultInjector* SetFileFaultInjector(FileFaultInjector* injector);
FileFaultInjector* GetFileFaultInjector();
