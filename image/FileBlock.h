// A whole file read into one uninitialised large block: one read, no zero-filling first.
#pragma once

#include <cstddef>

#include "platform/LargeBlock.h"
#include "platform/Types.h"

struct FileBlock {
  LargeBlockPtr<BYTE> data;
  std::size_t size = 0;
};

enum class FileBlockStatus { read, unreadable, tooLarge, outOfMemory };

// Reads the file at path whole into out. A file longer than maxSize is refused before anything
// is allocated for it; an empty file gives a block of one byte and size 0.
FileBlockStatus ReadFileBlock(const char* path, std::size_t maxSize, FileBlock& out);
