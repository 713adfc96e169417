/*
 * Runs a program's body inside two nested try blocks and turns an exception that escapes it into
 * one line on stderr and status 1.
 */
#include "platform/MainGuard.h"

#include <cstdio>
#include <exception>
#include <new>

#include "platform/File.h"
#include "platform/TempFileRegistry.h"

namespace {

void Say(const char* program, const char* reason) noexcept { std::fprintf(stderr, "%s: %s\n", program, reason); }

}  // namespace

int RunGuarded(const char* program, int (*body)(int, char**), int argc, char** argv) noexcept {
  IgnoreFileSizeSignal();
  try {
    // The inner try is separate because Describe builds a string: if that throws bad_alloc, the
    // outer handlers still catch it.
    try {
      return body(argc, argv);
    } catch (CFileException* e) {
      const std::string text = e->Describe();
      e->Delete();
      Say(program, text.c_str());
    }
  } catch (const std::bad_alloc&) {
    Say(program, "out of memory");
  } catch (const std::exception& e) {
    Say(program, e.what());
  } catch (...) {
    Say(program, "stopped by an unexpected error");
  }
  std::fflush(stdout);
  return 1;
}
