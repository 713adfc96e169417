// Where a save goes, decided before anything is written: the name it must end under (symbolic
// links followed) and how it gets there. Shared by the program's file layer and the transcoder.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

struct SaveTarget {
  enum class Kind {
    create,   // nothing there yet (or a dangling link's destination): a new file is linked in
    replace,  // an existing regular file: replaced by a rename, or rewritten in place
    inPlace,  // not a regular file (a device, a FIFO) or a descriptor's name: opened and written
  };
  Kind kind = Kind::create;
  std::string path;   // create, replace: the file itself, links resolved; inPlace: as named
  mode_t mode = 0;    // replace: the permission bits the new file takes over
  struct stat st {};  // replace: the file as it is (owner, group, links)
};

// 0, or the errno value that refuses the name: EISDIR for a folder, ELOOP for a link loop (or
// a chain of dangling links too long to follow), EACCES for an existing file that may not be
// written, and whatever stat reports for the folders on the way.
int ResolveSaveTarget(const std::string& named, SaveTarget& target);

// "/proc/self/fd/N" or "/dev/fd/N": an open descriptor (a memory file, a pipe), which has no
// folder to make a new file in.
bool NamesDescriptor(const std::string& path);
