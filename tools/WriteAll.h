// Writing a whole buffer to a file descriptor: write(2) may take fewer bytes than asked.
#pragma once

#include <cstddef>

namespace tools {

// False on the first failed or empty write (errno set by write when it failed).
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace tools
