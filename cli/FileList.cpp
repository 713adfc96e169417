/*
 * Reads a batch's list of paths byte by byte and works out which positions one shard takes. The
 * overload taking a name opens the file, or passes standard input on, and leaves the parsing to
 * the stream overload. That one gathers entries in a local vector and appends them to the caller's
 * only once the whole list has been read, so an unreadable or refused list leaves the caller's
 * paths as they were.
 */
#include "cli/FileList.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Why a line of a line list cannot be taken as a name, or empty when it can.
std::string RefusedLine(const std::string& line, size_t number) {
  const std::string where = "line " + std::to_string(number);
  if (line.find('\0') != std::string::npos) {
    return where + " holds a NUL byte (for a NUL-separated list use -0)";
  }
  if (number == 1 && line.rfind(kByteOrderMark, 0) == 0) return where + " begins with a UTF-8 byte-order mark";
  if (!line.empty() && line.back() == '\r') return where + " ends in a carriage return (CRLF line endings)";
  return std::string();
}

}  // namespace

ListRead ReadFileList(std::FILE* list, ListForm form, std::vector<std::string>& paths, std::string& error) {
  const int separator = form == ListForm::nulls ? '\0' : '\n';
  std::vector<std::string> taken;
  std::string entry;
  size_t number = 0;
  bool more = true;
  while (more) {
    const int c = std::getc(list);
    if (c != EOF && c != separator) {
      entry += static_cast<char>(c);
      continue;
    }
    more = c != EOF;
    if (!more && std::ferror(list)) {
      error = std::strerror(errno);
      return ListRead::unreadable;
    }
    if (!more && entry.empty()) break;  // the last entry needs no separator after it
    // Empty lines count too, so the number in a message is the line an editor shows.
    ++number;
    if (form == ListForm::lines) {
      if (std::string refused = RefusedLine(entry, number); !refused.empty()) {
        error = std::move(refused);
        return ListRead::malformed;
      }
    }
    // A moved-from string has no specified contents; the clear below makes it ready for the next
    // name.
    if (!entry.empty()) taken.push_back(std::move(entry));
    entry.clear();
  }
  paths.insert(paths.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
  return ListRead::ok;
}

ListRead ReadFileList(const std::string& listPath, ListForm form, std::vector<std::string>& paths, std::string& error) {
  if (listPath == "-") return ReadFileList(stdin, form, paths, error);
  std::FILE* list = std::fopen(listPath.c_str(), "rb");
  if (!list) {
    error = std::strerror(errno);
    return ListRead::unreadable;
  }
  const ListRead read = ReadFileList(list, form, paths, error);
  std::fclose(list);
  return read;
}

std::vector<size_t> ShardPositions(size_t entries, int shard, int shardCount) {
  std::vector<size_t> positions;
  if (shard < 1 || shard > shardCount) return positions;
  // Shard 2 of 3 over 7 entries gives positions 1 and 4. The range check above also rules out a
  // step of 0.
  for (size_t i = static_cast<size_t>(shard - 1); i < entries; i += static_cast<size_t>(shardCount)) {
    positions.push_back(i);
  }
  return positions;
}
