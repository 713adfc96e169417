/*
 * Reads lists of paths and picks one shard's share of a list. The overload taking a name only
 * finds the stream and leaves the splitting to the other; paths already in the vector stay ahead
 * of those read.
 */
#include "cli/FileList.h"

#include <cerrno>
#include <cstring>

bool ReadFileList(std::FILE* list, std::vector<std::string>& paths, std::string& error) {
  std::string line;
  int c;
  while ((c = std::getc(list)) != EOF) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (!line.empty()) paths.push_back(line);
    line.clear();
  }
  // getc returns EOF for a read error too. Paths read before the error remain in the vector.
  if (std::ferror(list)) {
    error = std::strerror(errno);
    return false;
  }
  if (!line.empty()) paths.push_back(line);  // the last line without its newline
  return true;
}

bool ReadFileList(const std::string& listPath, std::vector<std::string>& paths, std::string& error) {
  if (listPath == "-") return ReadFileList(stdin, paths, error);
  std::FILE* list = std::fopen(listPath.c_str(), "rb");
  if (!list) {
    error = std::strerror(errno);
    return false;
  }
  const bool read = ReadFileList(list, paths, error);
  std::fclose(list);
  return read;
}

std::vector<size_t> ShardPositions(size_t entries, int shard, int shardCount) {
  std::vector<size_t> positions;
  // Also ensures shardCount is at least 1, so the loop's step is never zero.
  if (shard < 1 || shard > shardCount) return positions;
  // Shard 2 of 3 over 7 entries takes positions 1 and 4.
  for (size_t i = static_cast<size_t>(shard - 1); i < entries; i += static_cast<size_t>(shardCount)) {
    positions.push_back(i);
  }
  return positions;
}
