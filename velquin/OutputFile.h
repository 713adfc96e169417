// The transcoder's output file, saved the way the program's own files are: a new file is made
// unnamed (O_TMPFILE) in the target's folder and linked in only when complete; an existing
// regular file is replaced by a rename after the new data is synced, keeping its permission
// bits; a symbolic link is followed and kept, a dangling one creates the file it names, a loop
// is refused; a device or FIFO is written in place. Where unnamed files cannot be made, a named
// temporary beside the target is used and removed by an abandoned write.
#pragma once

#include <cstddef>
#include <string>

namespace velquin {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // abandons the write unless Commit() succeeded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Refuses a target that is a folder, a link loop or an existing file that may not be written.
  bool Open(const std::string& target);
  bool Write(const void* data, std::size_t size);
  // Repositions the write offset (absolute).
  bool Seek(long long offset);
  // Moves the write offset by delta; returns the new offset or -1.
  long long Skip(long long delta);
  // Puts the file in place of the target.
  bool Commit();

 private:
  bool LinkAs(const std::string& name) const;
  void Discard();

  int m_fd = -1;
  bool m_bInPlace = false;
  bool m_bReplacing = false;
  std::string m_target;
  std::string m_temp;  // a named temporary, where one is used
};

}  // namespace velquin
