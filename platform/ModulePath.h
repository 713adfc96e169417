// The running executable's own path.
#pragma once

#include <string>

#include "platform/Types.h"

using HMODULE = void*;

// Copies the executable's full path into buffer (NUL-terminated, cut to size); returns its length.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
// The same without a length limit.
std::string GetModuleFilePath();
// Test seam: the path the two calls above report (empty: the real one again).
void SetModuleFilePathForTesting(std::string path);
