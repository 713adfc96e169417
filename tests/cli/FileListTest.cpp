// Batch lists and shards, on the core library: what a list file yields and which entries each
// of N shards takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/FileList.h"

namespace {

using namespace std::string_literals;

struct ListResult {
  ListRead read = ListRead::unreadable;
  std::vector<std::string> paths;
  std::string error;
};

ListResult Read(const std::string& text, ListForm form) {
  ListResult result;
  result.paths = {"before"};  // what the caller had: kept, and nothing added on a refusal
  std::FILE* file = ::fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  if (file) {
    result.read = ReadFileList(file, form, result.paths, result.error);
    std::fclose(file);
  }
  result.paths.erase(result.paths.begin());
  return result;
}

std::vector<std::string> Parse(const std::string& text, ListForm form = ListForm::lines) {
  const ListResult result = Read(text, form);
  EXPECT_EQ(result.read, ListRead::ok) << result.error;
  return result.paths;
}

TEST(FileList, OnePathALineWithBlankLinesSkippedAndNothingElseTrimmed) {
  using Paths = std::vector<std::string>;
  EXPECT_EQ(Parse("a.bmp\nb.jpg\n"), (Paths{"a.bmp", "b.jpg"}));
  EXPECT_EQ(Parse("a.bmp\n\n\nb.jpg"), (Paths{"a.bmp", "b.jpg"}));  // no newline after the last
  EXPECT_EQ(Parse(" spaced name.bmp \n\ttab.jpg\n"), (Paths{" spaced name.bmp ", "\ttab.jpg"}));
  EXPECT_EQ(Parse("\n\n"), Paths{});
  // A carriage return or a byte-order mark inside a line is part of a name.
  EXPECT_EQ(Parse("a\rb.bmp\nc\xEF\xBB\xBF.bmp\n"), (Paths{"a\rb.bmp", "c\xEF\xBB\xBF.bmp"}));
}

// What would silently become part of a name is refused, naming its line; nothing is taken.
TEST(FileList, LineListsRefuseNulsCarriageReturnsAndByteOrderMarks) {
  const struct {
    std::string list, error;
  } cases[] = {
      {"a.bmp\0b.bmp\0"s, "line 1 holds a NUL byte (for a NUL-separated list use -0)"},
      {"a.bmp\n\nx\0y.bmp\n"s, "line 3 holds a NUL byte"},
      {"a.bmp\r\nb.bmp\r\n", "line 1 ends in a carriage return (CRLF line endings)"},
      {"a.bmp\nb.bmp\r", "line 2 ends in a carriage return"},
      {"\xEF\xBB\xBF"
       "a.bmp\nb.bmp\n",
       "line 1 begins with a UTF-8 byte-order mark"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.list));
    const ListResult result = Read(c.list, ListForm::lines);
    EXPECT_EQ(result.read, ListRead::malformed);
    EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << result.error;
    EXPECT_TRUE(result.paths.empty());
  }
}

// A NUL list as find -print0 writes it: every other byte, newlines and CRs too, is the name's.
TEST(FileList, NulListsTakeEveryByteButNul) {
  using Paths = std::vector<std::string>;
  EXPECT_EQ(Parse("a.bmp\0b c.jpg\0"s, ListForm::nulls), (Paths{"a.bmp", "b c.jpg"}));
  EXPECT_EQ(Parse("line\nbreak.bmp\0cr\r\0\0last"s, ListForm::nulls), (Paths{"line\nbreak.bmp", "cr\r", "last"}));
  EXPECT_EQ(Parse("one\ntwo\n", ListForm::nulls), (Paths{"one\ntwo\n"}));
  EXPECT_EQ(Parse("\0\0"s, ListForm::nulls), Paths{});
}

TEST(FileList, ReadingAMissingListSaysWhy) {
  std::vector<std::string> paths;
  std::string error;
  EXPECT_EQ(ReadFileList(std::string("/nonexistent/list"), ListForm::lines, paths, error), ListRead::unreadable);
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
