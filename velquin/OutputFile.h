// The transcoder's output file, saved the way the program's own files are: a new file is made
// unnamed (O_TMPFILE) in the target's folder and linked in only when complete. An existing
// regular file is replaced by a rename after the new data is synced (the folder synced after),
// where the new file can take over its owner, group, extended attributes and permission bits and
// the old one has a single link; otherwise the output is staged unnamed and the target rewritten
// in place at the commit. A symbolic link is followed and kept, a dangling one creates the file
// it names, a loop is refused. A device, a FIFO or a descriptor's name gets the file made whole
// first and then copied in, so a reader gets a whole file or nothing. Where unnamed files cannot
// be made, a named temporary beside the target is used, removed by an abandoned write and, being
// in the interrupt registry, by SIGINT, SIGTERM and SIGHUP.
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
  enum class Road { none, create, replace, rewrite, copyOut };

  bool LinkAs(const std::string& name) const;
  bool OpenNewFile();
  bool OpenStaged();
  bool RenameOver();
  bool RewriteTarget();
  void Discard();

  int m_fd = -1;
  int m_targetFd = -1;  // rewrite: the target, opened at Open
  Road m_road = Road::none;
  std::string m_target;
  std::string m_temp;   // a named temporary, where one is used
  int m_tempSlot = -1;  // its place in the interrupt registry
};

}  // namespace velquin
