/*
 * Forwards to the global WriteAll; the leading :: prevents endless self-recursion.
 */
#include "tools/WriteAll.h"

#include "platform/WriteAll.h"

namespace tools {

bool WriteAll(int fd, const void* data, std::size_t size) { return ::WriteAll(fd, data, size); }

}  // namespace tools
