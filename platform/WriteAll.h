// Writing a whole buffer to a file descriptor: write(2) may take fewer bytes than asked, and a
// signal may interrupt it.
#pragma once

#include <cstddef>

// False on the first failed write (errno as write set it) or on a write that took nothing
// (errno ENOSPC).
bool WriteAll(int fd, const void* data, std::size_t size);
