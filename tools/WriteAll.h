// Writing a whole buffer to a file descriptor: write(2) may take fewer bytes than asked.
#pragma once

#include <cstddef>

namespace tools {

// platform/WriteAll.h's, for the tools' users: false on the first failed or empty write.
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace tools
