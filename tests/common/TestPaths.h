// Where the tests find the shared corpus, and a fresh scratch folder per test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testpaths {

// The shared folder (with corpus/), or empty when it is not beside the checkout.
std::string SharedDir();
// A file under shared/corpus/, e.g. Corpus("photo-bmp/kodim01.bmp"); empty without the corpus.
std::string Corpus(const std::string& relative);
// Every regular file under shared/corpus/<folder>, sorted.
std::vector<std::string> CorpusFiles(const std::string& folder);
// A new empty folder under the system's temporary directory, removed at process exit.
std::string ScratchDir();
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);
bool FileExists(const std::string& path);

}  // namespace testpaths

// Skips the current test, with a message, when the shared corpus is absent.
#define REQUIRE_CORPUS()                                                             \
  do {                                                                               \
    if (testpaths::SharedDir().empty()) GTEST_SKIP() << "shared corpus not present"; \
  } while (0)
