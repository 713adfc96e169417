// The path helper on the names that matter: no folder, the root, hidden files, dots in folder
// names, a trailing dot, several dots.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/PathParts.h"

TEST(PathParts, NameExtensionAndFolder) {
  const struct {
    const char* path;
    const char* name;
    const char* extension;
    const char* stem;
    const char* folder;
    const char* folderPart;
  } cases[] = {
      {"photo.jpg", "photo.jpg", "jpg", "photo", ".", ""},
      {"/photo.JP2", "photo.JP2", "JP2", "photo", "/", "/"},
      {"a/b/photo.tar.bmp", "photo.tar.bmp", "bmp", "photo.tar", "a/b", "a/b/"},
      {"dir.x/name", "name", "", "name", "dir.x", "dir.x/"},
      {"dir/.jpg", ".jpg", "jpg", ".jpg", "dir", "dir/"},
      {"dir/.hidden.bmp", ".hidden.bmp", "bmp", ".hidden", "dir", "dir/"},
      {"dir/name.", "name.", "", "name", "dir", "dir/"},
      {"dir/", "", "", "", "dir", "dir/"},
      {"a//b", "b", "", "b", "a/", "a//"},
      {"", "", "", "", ".", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(ExtensionOf(c.path), c.extension) << c.path;
    EXPECT_EQ(StemOf(c.path), c.stem) << c.path;
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(FolderPartOf(c.path), c.folderPart) << c.path;
    EXPECT_EQ(FolderPartOfMbs(c.path), c.folderPart) << c.path;
  }
}

// The multibyte search takes the same separator as the kernel in a UTF-8 locale, with names
// whose characters are several bytes long; and an invalid byte counts as a character of its own.
TEST(PathParts, FolderPartInAMultibyteLocale) {
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  if (!std::setlocale(LC_CTYPE, "C.UTF-8") && !std::setlocale(LC_CTYPE, "C.utf8")) {
    GTEST_SKIP() << "no UTF-8 locale here";
  }
  const struct {
    const char* path;
    const char* folderPart;
  } cases[] = {
      {"/opt/\xe7\x94\xbb\xe5\x83\x8f/lumatra", "/opt/\xe7\x94\xbb\xe5\x83\x8f/"},
      {"/opt/\xe7\x94\xbb\xe5\x83\x8f", "/opt/"},
      {"\xc3\xa9t\xc3\xa9/x", "\xc3\xa9t\xc3\xa9/"},
      {"/bad\xff/x\xe7", "/bad\xff/"},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderPartOfMbs(c.path), c.folderPart) << c.path;
  std::setlocale(LC_CTYPE, previous.c_str());
}

// Extensions match but for the case of ASCII letters only, whatever the locale.
TEST(PathParts, ExtensionsMatchIgnoringAsciiCaseOnly) {
  const struct {
    const char* a;
    const char* b;
    bool match;
  } cases[] = {
      {"jpg", "JPG", true},   {".Jp2", ".jP2", true}, {"bmp", "bmp", true},  {"", "", true},
      {"jpg", "jpeg", false}, {"jpg", "jpg ", false}, {"jp2", "jpz", false}, {"\xc3\xa9", "\xc3\x89", false},
      {"@", "`", false},      {"[", "{", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtensionsMatch(c.a, c.b), c.match) << c.a << " / " << c.b;
    EXPECT_EQ(ExtensionsMatch(c.b, c.a), c.match) << c.b << " / " << c.a;
  }
}
