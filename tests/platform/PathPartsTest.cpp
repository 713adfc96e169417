// The path helper on the names that matter: no folder, the root, hidden files, dots in folder
// names, a trailing dot, several dots.
#include <gtest/gtest.h>

#include "platform/PathParts.h"

TEST(PathParts, NameExtensionAndFolder) {
  const struct {
    const char* path;
    const char* name;
    const char* extension;
    const char* folder;
  } cases[] = {
      {"photo.jpg", "photo.jpg", "jpg", "."},
      {"/photo.JP2", "photo.JP2", "JP2", "/"},
      {"a/b/photo.tar.bmp", "photo.tar.bmp", "bmp", "a/b"},
      {"dir.x/name", "name", "", "dir.x"},
      {"dir/.jpg", ".jpg", "jpg", "dir"},
      {"dir/name.", "name.", "", "dir"},
      {"dir/", "", "", "dir"},
      {"", "", "", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(ExtensionOf(c.path), c.extension) << c.path;
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
  }
}
