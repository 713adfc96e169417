// Runs test code as a user without privileges, whoever runs the tests (CI runs them as root).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace unprivileged {

// The user and group the tests drop to when they run as root ("nobody" on Debian).
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;

// Runs body in a forked child that first drops to kUser and kGroup (with no supplementary
// groups) when the tests run as root; gives what body returned, or a description of how the
// child ended when it did not return.
std::string Run(const std::function<std::string()>& body);

// Makes path and each folder above it searchable by anybody (test scratch folders are private),
// so that the dropped user reaches what the test made.
void OpenWayTo(const std::string& path);

}  // namespace unprivileged
