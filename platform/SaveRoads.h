// The two roads by which a save replaces an existing regular file, shared by the program's file
// layer and the transcoder.
//
// By rename: a new file, complete and synced, takes the old one's name, then the folder is
// synced. Taken only where the new file can be given all the old one had: its owner and group,
// its extended attributes (ACLs are among them), its permission bits; and only when the old file
// has one link, since a rename would leave other links with the old bytes.
// In place: the whole output is made first in a staging file (in memory, or unnamed in the
// temporary folder), then the target is truncated, written from it and synced, interrupts held
// back meanwhile. Taken for a file with several links, an owner or attributes a new file cannot
// be given, or a folder that takes no new file (mode 555, another user's sticky folder).
#pragma once

#include <sys/stat.h>

#include <string>

namespace saveroads {

// Gives the new file fd the owner, group, extended attributes and permission bits that target
// (as st describes it) has; 0, or the errno value that rules the rename road out.
int TakeOver(int fd, const std::string& target, const struct stat& st);

// Whether a failure to make or rename a file in the target's folder leaves the in-place road.
bool FolderRefuses(int osError);

// The folder for temporary files: TMPDIR, else /tmp.
std::string TempFolder();

// An empty, readable and writable file that no name leads to: a memory file, else an unnamed
// file in TMPDIR (or /tmp); -1 with errno when neither can be had.
int StagingFile();

// Truncates targetFd and writes the whole of stagedFd (from its start) into it, then syncs;
// 0 or the errno value. SIGINT, SIGTERM and SIGHUP wait until it is done.
int Rewrite(int targetFd, int stagedFd);

// Syncs the folder that holds path, so that a rename reported as done survives a power cut.
int SyncFolderOf(const std::string& path);

// Copies everything from `from` (read from where it stands) to `to`; 0 or the errno value, and
// in `readFailed` (when given) whether the failure was the reading's.
int CopyAll(int from, int to, bool* readFailed = nullptr);

}  // namespace saveroads
