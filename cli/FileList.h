// A batch's inputs: the names given on the command line, then those of a list file, and the
// part of them that one shard of N converts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Appends the paths of a list, one a line (empty lines skipped, nothing else trimmed: a name may
// hold blanks). False with the reason when the list cannot be read.
bool ReadFileList(std::FILE* list, std::vector<std::string>& paths, std::string& error);
// The same from a named list; "-" is standard input.
bool ReadFileList(const std::string& listPath, std::vector<std::string>& paths, std::string& error);

// The positions, in input order, of the entries that shard K of N converts: entry i (from 0)
// belongs to shard i mod N + 1, so that N machines given one list convert it once between them.
std::vector<size_t> ShardPositions(size_t entries, int shard, int shardCount);
