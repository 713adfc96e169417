/*
 * Takes the file's length, allocates once and reads once, handing the block over only when every
 * byte has arrived, so a failure leaves out as it was.
 */
#include "image/FileBlock.h"

#include <climits>

#include "platform/File.h"

FileBlockStatus ReadFileBlock(const char* path, std::size_t maxSize, FileBlock& out) {
  CFile file;
  if (!path || !file.Open(path, CFile::modeRead | CFile::typeBinary)) return FileBlockStatus::unreadable;
  try {
    const std::uint64_t length = file.GetLength();
    // Read takes a UINT count: a length of 4 GiB plus 10 would be cut to 10 by the cast below.
    if (length > maxSize || length > UINT_MAX) return FileBlockStatus::tooLarge;
    auto block = MakeLargeBlock<BYTE>(length > 0 ? static_cast<std::size_t>(length) : 1);
    if (!block) return FileBlockStatus::outOfMemory;
    // A file that shrank since its length was taken reads short and is refused.
    if (file.Read(block.get(), static_cast<UINT>(length)) != length) return FileBlockStatus::unreadable;
    out.data = std::move(block);
    out.size = static_cast<std::size_t>(length);
  } catch (CFileException* e) {
    e->Delete();
    return FileBlockStatus::unreadable;
  }
  file.Close();
  return FileBlockStatus::read;
}
