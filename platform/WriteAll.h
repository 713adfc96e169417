// Writing a whole buffer to a file descriptor: write(2) may take fewer bytes than asked, and a
// signal may interrupt it.
#pragma once

#include <cstddef>
#include <cstdint>

// A single read or write moves at most this much. One system call for a whole 141 MB bitmap
// took 0.43 s where 256 KiB pieces took 0.04 s (a fresh file in the page cache, after an idle
// spell: the kernel takes the pages for a huge write at once); the pieces cost no more warm.
inline constexpr std::size_t kIoPieceBytes = std::size_t{256} << 10;

// Writes in pieces of kIoPieceBytes, retrying a write a signal interrupted. False on the first
// failed write (errno as write set it) or on a write that took nothing (errno ENOSPC).
bool WriteAll(int fd, const void* data, std::size_t size);

// The same at `offset`, leaving the descriptor's position alone (pwrite): writers on several
// threads may each put their part of one file at its place.
bool WriteAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset);
