/*
 * Runs small program bodies through RunGuarded and checks both what reaches stderr and the exit
 * status. A normal return passes its status through silently, while anything thrown becomes one
 * line prefixed with the program name and status 1.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/File.h"
#include "platform/MainGuard.h"

namespace {

int Returns7(int, char**) { return 7; }
int NoMemory(int, char**) { throw std::bad_alloc(); }
int LibraryError(int, char**) { throw std::runtime_error("the library gave up"); }
// Thrown as a pointer, so a handler for std::exception references cannot catch it.
int UncaughtFileError(int, char**) { throw new CFileException(CFileException::diskFull, ENOSPC, "/x/out.bmp"); }
int SomethingElse(int, char**) { throw 42; }

TEST(MainGuard, WhateverEscapesIsAMessageAndExitOne) {
  const struct {
    int (*body)(int, char**);
    int status;
    std::string message;
  } kCases[] = {
      {Returns7, 7, ""},
      {NoMemory, 1, "prog: out of memory\n"},
      {LibraryError, 1, "prog: the library gave up\n"},
      {UncaughtFileError, 1, std::string("prog: /x/out.bmp: ") + std::strerror(ENOSPC) + "\n"},
      {SomethingElse, 1, "prog: stopped by an unexpected error\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    testing::internal::CaptureStderr();
    const int status = RunGuarded("prog", c.body, 0, nullptr);
    // Ends the capture begun before the call, so each case sees its own output.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(status, c.status);
  }
}

}  // namespace
