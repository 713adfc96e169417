// The last guard of both programs' main: whatever escapes the program (no memory, a library's
// exception, a file exception nobody caught) ends it with a message on stderr and exit status
// 1, never with std::terminate's abort.
#pragma once

// Runs body(argc, argv) and gives its result, or 1 after the message "PROGRAM: reason".
// Sets the process up for file writes first (SIGXFSZ ignored: a size limit is a write error).
int RunGuarded(const char* program, int (*body)(int, char**), int argc, char** argv) noexcept;
