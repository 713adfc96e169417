// Where a save goes, decided before anything is written: the name it must end under (symbolic
// links followed) and how it gets there.
#pragma once

#include <sys/types.h>

#include <string>

struct SaveTarget {
  enum class Kind {
    create,   // nothing there yet (or a dangling link's destination): a new file is linked in
    replace,  // an existing regular file: the new one is renamed over it, keeping its bits
    inPlace,  // something that is not a regular file (a device, a FIFO): opened and written
  };
  Kind kind = Kind::create;
  std::string path;  // create, replace: the file itself, links resolved; inPlace: as named
  mode_t mode = 0;   // replace: the permission bits the new file takes over
};

// 0, or the errno value that refuses the name: EISDIR for a folder, ELOOP for a link loop (or
// a chain of dangling links too long to follow), EACCES for an existing file that may not be
// written, and whatever stat reports for the folders on the way.
int ResolveSaveTarget(const std::string& named, SaveTarget& target);
