// Standard input and output as files for the documents, which open and save by path: the input
// copied into an anonymous memory file, the output saved into one and copied out. Nothing is
// left in TMPDIR whatever ends the process.
#pragma once

#include <string>

// Standard input, read to its end into a memory file (an unlinked temporary file where memory
// files are not available), named by a path that stays valid while this object lives.
class CStdinFile {
 public:
  CStdinFile() = default;
  ~CStdinFile();
  CStdinFile(const CStdinFile&) = delete;
  CStdinFile& operator=(const CStdinFile&) = delete;

  // False with the reason when standard input cannot be read or held.
  bool Read(std::string& error);
  // "/proc/self/fd/N".
  const std::string& Path() const { return m_strPath; }

 private:
  int m_fd = -1;
  std::string m_strPath;
};

// The file a save whose bytes go to standard output is made in: a memory file named by its
// descriptor (/proc/self/fd/N), its type given apart since the name carries none. Where memory
// files cannot be named, a private folder in TMPDIR that the interrupt handler removes.
class CStdoutStaging {
 public:
  CStdoutStaging() = default;
  ~CStdoutStaging();
  CStdoutStaging(const CStdoutStaging&) = delete;
  CStdoutStaging& operator=(const CStdoutStaging&) = delete;

  // False with the reason when nothing could be made.
  bool Prepare(const std::string& ext, std::string& error);
  const std::string& Target() const { return m_strTarget; }
  // The type to save as; empty where Target()'s extension says it.
  const std::string& Type() const { return m_strType; }
  // Copies the saved file to standard output; false with the reason on a read or write error.
  bool CopyToStdout(std::string& error) const;
  // The same into a device or FIFO, opened for writing only now, so its reader gets the whole file.
  bool CopyTo(const std::string& path, std::string& error) const;

 private:
  int m_fd = -1;  // the memory file
  std::string m_strFolder, m_strTarget, m_strType;
  int m_nFolderSlot = -1, m_nTargetSlot = -1;
};
