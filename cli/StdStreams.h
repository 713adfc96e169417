// Standard input and output as files for the documents, which open and save by path: the input
// copied into an anonymous memory file, the output saved into a private folder and copied out.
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

// A private folder for a save whose bytes go to standard output: Target() is the file to save,
// named with the extension that picks the writer; the folder and all in it go with this object.
class CStdoutStaging {
 public:
  CStdoutStaging() = default;
  ~CStdoutStaging();
  CStdoutStaging(const CStdoutStaging&) = delete;
  CStdoutStaging& operator=(const CStdoutStaging&) = delete;

  // False with the reason when no folder could be made.
  bool Prepare(const std::string& ext, std::string& error);
  const std::string& Target() const { return m_strTarget; }
  // Copies the saved file to standard output; false with the reason on a read or write error.
  bool CopyToStdout(std::string& error) const;

 private:
  std::string m_strFolder, m_strTarget;
};
