// A file written beside its target under a fresh name and renamed over the target only once
// it is complete; abandoned writes leave nothing behind. Saved the way the program's own files
// are: a symbolic link is followed and kept, an existing file keeps its permission bits.
#pragma once

#include <cstddef>
#include <string>

namespace velquin {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // removes the temporary file unless Commit() succeeded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file exclusively in the target's folder; refuses a target that is a
  // folder or an existing file that may not be written.
  bool Open(const std::string& target);
  bool Write(const void* data, std::size_t size);
  // Repositions the write offset (absolute).
  bool Seek(long long offset);
  // Moves the write offset by delta; returns the new offset or -1.
  long long Skip(long long delta);
  // Flushes the data to disk and renames the temporary file over the target.
  bool Commit();

 private:
  void Discard();

  int m_fd = -1;
  std::string m_target;
  std::string m_temp;
};

}  // namespace velquin
