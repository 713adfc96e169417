/*
 * Locates the shared test corpus, hands out scratch folders and reads or writes whole files. An
 * absent corpus is passed along as an empty string: SharedDir returns it, Corpus keeps it, and
 * CorpusFiles turns it into an empty list. Scratch folders are recorded in one mutex-guarded
 * registry and removed when it is destroyed.
 */
#include "TestPaths.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace testpaths {

namespace {

struct ScratchRegistry {
  std::mutex mutex;
  std::vector<fs::path> folders;
  ~ScratchRegistry() {
    // The error code keeps a failed removal from throwing out of the destructor at process exit.
    std::error_code ignored;
    for (const auto& folder : folders) fs::remove_all(folder, ignored);
  }
};

ScratchRegistry& Registry() {
  static ScratchRegistry registry;
  return registry;
}

}  // namespace

std::string SharedDir() {
  const char* env = std::getenv("LUMATRA_SHARED_DIR");
  // An empty variable counts as unset and selects the compiled-in path.
  const fs::path dir = env && *env ? fs::path(env) : fs::path(LUMATRA_SHARED_DIR);
  std::error_code ec;
  if (fs::is_directory(dir / "corpus", ec)) return fs::weakly_canonical(dir).string();
  return std::string();
}

std::string Corpus(const std::string& relative) {
  const std::string shared = SharedDir();
  return shared.empty() ? std::string() : (fs::path(shared) / "corpus" / relative).string();
}

std::vector<std::string> CorpusFiles(const std::string& folder) {
  std::vector<std::string> files;
  const std::string root = Corpus(folder);
  std::error_code ec;
  if (root.empty() || !fs::is_directory(root, ec)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  // Directory iteration has no specified order; sorting makes runs repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

std::string ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "lumatra-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so pattern then holds the real name.
  if (!mkdtemp(pattern.data())) return std::string();
  std::lock_guard lock(Registry().mutex);
  Registry().folders.emplace_back(pattern);
  return pattern;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace testpaths
