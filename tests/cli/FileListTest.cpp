// Batch lists and shards, on the core library: what a list file yields and which entries each
// of N shards takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/FileList.h"

namespace {

std::vector<std::string> Parse(const std::string& text) {
  std::FILE* file = ::fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  std::vector<std::string> paths;
  std::string error;
  if (file) {
    EXPECT_TRUE(ReadFileList(file, paths, error)) << error;
    std::fclose(file);
  }
  return paths;
}

TEST(FileList, OnePathALineWithBlankLinesSkippedAndNothingElseTrimmed) {
  using Paths = std::vector<std::string>;
  EXPECT_EQ(Parse("a.bmp\nb.jpg\n"), (Paths{"a.bmp", "b.jpg"}));
  EXPECT_EQ(Parse("a.bmp\n\n\nb.jpg"), (Paths{"a.bmp", "b.jpg"}));  // no newline after the last
  EXPECT_EQ(Parse(" spaced name.bmp \n\ttab.jpg\n"), (Paths{" spaced name.bmp ", "\ttab.jpg"}));
  EXPECT_EQ(Parse("\n\n"), Paths{});
  EXPECT_EQ(Parse(std::string("x\0y.bmp\n", 8)), (Paths{std::string("x\0y.bmp", 7)}));
}

TEST(FileList, ReadingAMissingListSaysWhy) {
  std::vector<std::string> paths;
  std::string error;
  EXPECT_FALSE(ReadFileList(std::string("/nonexistent/list"), paths, error));
  EXPECT_EQ(error, "No such file or directory");
}

// Every entry in exactly one shard, each shard in list order, for many lists and shard counts.
TEST(FileList, ShardsPartitionTheListByPosition) {
  EXPECT_EQ(ShardPositions(7, 1, 3), (std::vector<size_t>{0, 3, 6}));
  EXPECT_EQ(ShardPositions(7, 2, 3), (std::vector<size_t>{1, 4}));
  EXPECT_EQ(ShardPositions(7, 3, 3), (std::vector<size_t>{2, 5}));
  EXPECT_EQ(ShardPositions(2, 5, 5), std::vector<size_t>{});
  EXPECT_EQ(ShardPositions(4, 1, 1), (std::vector<size_t>{0, 1, 2, 3}));
  for (size_t entries : {0u, 1u, 5u, 64u, 101u}) {
    for (int count : {1, 2, 3, 7, 200}) {
      std::vector<int> owners(entries, 0);
      for (int shard = 1; shard <= count; ++shard) {
        size_t previous = 0;
        bool first = true;
        for (const size_t at : ShardPositions(entries, shard, count)) {
          ASSERT_LT(at, entries);
          EXPECT_EQ(static_cast<int>(at % static_cast<size_t>(count)) + 1, shard);
          EXPECT_TRUE(first || at > previous);
          previous = at;
          first = false;
          ++owners[at];
        }
      }
      for (size_t i = 0; i < entries; ++i) EXPECT_EQ(owners[i], 1) << i << " of " << entries << " in " << count;
    }
  }
}

}  // namespace
