// A batch's inputs: the names given on the command line, then those of a list file, and the
// part of them that one shard of N converts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// How the entries of a list are separated: one a line, or ended by NUL bytes as `find -print0`,
// `xargs -0` and `tar --null` write them.
enum class ListForm { lines, nulls };

enum class ListRead {
  ok,
  unreadable,  // the list could not be read (error holds the system's reason)
  malformed,   // a line no file can be named by (error names the line): nothing is taken
};

// Appends the paths of a list (empty entries skipped, nothing trimmed: a name may hold blanks).
// A line list refuses a NUL byte (a NUL list given without -0), a line ending in a carriage
// return (CRLF line endings) and a byte-order mark, each of which would otherwise become part of
// a name. A NUL list takes every byte but NUL as it is.
ListRead ReadFileList(std::FILE* list, ListForm form, std::vector<std::string>& paths, std::string& error);
// The same from a named list; "-" is standard input.
ListRead ReadFileList(const std::string& listPath, ListForm form, std::vector<std::string>& paths, std::string& error);

// The positions, in input order, of the entries that shard K of N converts: entry i (from 0)
// belongs to shard i mod N + 1, so that N machines given one list convert it once between them.
std::vector<size_t> ShardPositions(size_t entries, int shard, int shardCount);
