// Save As with the real readers and writers under the scripted host: every document class from a
// real file to all five formats, what the user sees on the way, the library switch, and a
// document that neither changes nor reloads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/ScriptedHost.h"
#include "common/TestPaths.h"
#include "dialogs/OptionDlg.h"
#include "image/DocTemplates.h"
#include "image/Documents.h"
#include "image/JpegLib.h"

namespace fs = std::filesystem;

namespace {

class SaveAsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testpaths::ScratchDir();
    // The library choice is global and decides both how JPEG files are written and which boxes
    // appear, so it is set before each test and put back after it.
    g_nJpegLib = JPEGLIB_ORVO;
  }
  void TearDown() override { g_nJpegLib = JPEGLIB_ORVO; }

  // Works on a copy in the scratch directory and returns its path. The new name matters because
  // its extension picks the document class: "p0_14.j2k" becomes "p0_14.jpc". An earlier copy of
  // the same name is replaced.
  std::string CopyAs(const std::string& corpus, const std::string& name) {
    const std::string target = dir + "/" + name;
    fs::copy_file(testpaths::Corpus(corpus), target, fs::copy_options::overwrite_existing);
    return target;
  }

  // Save As to path, confirming any parameter dialog untouched.
  void SaveAs(CDocument& doc, const std::string& path) {
    // Both dialogs must be queued before the command is sent, since they run inside it: the file
    // dialog first, then the parameter dialog.
    host.ExpectFileDialog(path);
    const std::string ext = fs::path(path).extension().string();
    // Has to match the spellings that bring up a parameter dialog. "photo.Jpg" is refused without
    // one, so a script queued for it would be left over.
    if (ext == ".jpg" || ext == ".JPG" || ext == ".jpc" || ext == ".JPC" || ext == ".jp2" || ext == ".JP2") {
      host.ExpectDialog([](CDialog& d) {
        d.ClickButton(IDOK);
        return d.GetModalResult();
      });
    }
    doc.OnCmdMsg(ID_FILE_SAVE_AS);
  }

  std::string dir;
  CScriptedHost host;
  ScopedHost installed{host};
};

struct Source {
  // Path within the test corpus, or null when the file has to be produced by the test itself.
  const char* corpus;
  const char* name;  // its extension picks the document class
  const char* documentClass;
  LONG width, height;
};

// The order counts: the last row is made from the hat.bmp that the first row copies into the
// scratch directory.
const Source kSources[] = {
    {"bmp/wuffs/hat.bmp", "hat.bmp", "CBmpDoc", 90, 112},
    {"jpeg/libjpeg-turbo/testorig.jpg", "testorig.jpg", "CJpgDoc", 227, 149},
    {"j2k/conformance/p0_14.j2k", "p0_14.jpc", "CJpcDoc", 49, 49},
    {"j2k/openjpeg/issue411-ycc444.jp2", "ycc444.jp2", "CJp2Doc", 33, 33},
    {nullptr, "hat.jpp", "CJppDoc", 90, 112},  // made from hat.bmp first
};

TEST_F(SaveAsTest, EveryDocumentClassSavesToAllFiveFormats) {
  REQUIRE_CORPUS();
  for (const Source& source : kSources) {
    SCOPED_TRACE(source.name);
    std::string input;
    if (source.corpus) {
      input = CopyAs(source.corpus, source.name);
    } else {
      input = dir + "/" + source.name;
      // This opens the first row's copy and saves it as JPP, which then serves as the input for
      // this row.
      std::unique_ptr<CDocument> bmp = OpenDocumentFile((dir + "/hat.bmp").c_str());
      SaveAs(*bmp, input);
    }
    std::unique_ptr<CDocument> doc = OpenDocumentFile(input.c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(MatchDocTemplate(input.c_str()).documentClass, source.documentClass);
    // Refers into the document, so it is valid only while doc is alive.
    const CDibImage& image = *GetDocumentImage(doc.get());
    ASSERT_TRUE(image.HasImage());
    EXPECT_EQ(image.m_nWidth, source.width);
    EXPECT_EQ(image.m_nHeight, source.height);
    // Mixes upper and lower case, so both accepted spellings go through the real writers.
    for (const char* ext : {"bmp", "JPG", "jpp", "JPC", "jp2"}) {
      SCOPED_TRACE(ext);
      // The suffix keeps the output clear of the input: testorig.jpg is saved as
      // "testorig-out.JPG" and so on.
      const std::string output = dir + "/" + fs::path(source.name).stem().string() + "-out." + ext;
      SaveAs(*doc, output);
      ASSERT_TRUE(fs::exists(output));
      std::unique_ptr<CDocument> back = OpenDocumentFile(output.c_str());
      const CDibImage& reread = *GetDocumentImage(back.get());
      ASSERT_TRUE(reread.HasImage());
      // Only the size is compared, because JPEG compression does not have to give back the same
      // pixels.
      EXPECT_EQ(reread.m_nWidth, source.width);
      EXPECT_EQ(reread.m_nHeight, source.height);
    }
  }
  EXPECT_TRUE(host.Failures().empty()) << ::testing::PrintToString(host.Failures());
}

TEST_F(SaveAsTest, BmpToBmpKeepsEveryByteOfTheBlock) {
  REQUIRE_CORPUS();
  for (const char* corpus : {"bmp/wuffs/hat.bmp", "bmp/libjpeg-turbo/testimg.bmp", "bmp/good/pal4.bmp"}) {
    SCOPED_TRACE(corpus);
    const std::string input = CopyAs(corpus, "in.bmp");
    std::unique_ptr<CDocument> doc = OpenDocumentFile(input.c_str());
    SaveAs(*doc, dir + "/copy.BMP");
    std::unique_ptr<CDocument> back = OpenDocumentFile((dir + "/copy.BMP").c_str());
    const CDibImage& a = *GetDocumentImage(doc.get());
    const CDibImage& b = *GetDocumentImage(back.get());
    // Must stop the test on a difference: the memcmp below reads a.m_dwDibSize bytes from both
    // blocks.
    ASSERT_EQ(a.m_dwDibSize, b.m_dwDibSize);
    EXPECT_EQ(std::memcmp(a.m_pDib, b.m_pDib, a.m_dwDibSize), 0);
  }
}

// With the own codec chosen, .jpg and .jpp saves report a byte count in one box, while .bmp and
// JPEG 2000 saves show none. A refused extension shows its message and leaves no file.
TEST_F(SaveAsTest, WhatTheUserSeesPerTarget) {
  REQUIRE_CORPUS();
  std::unique_ptr<CDocument> doc = OpenDocumentFile(CopyAs("bmp/wuffs/hat.bmp", "hat.bmp").c_str());
  const struct {
    const char* name;
    bool writes;
    const char* boxStart;  // the first box's text begins so; null: no box
  } cases[] = {
      {"photo.jpg", true, "nBytes = "},
      {"photo2.JPG", true, "nBytes = "},
      {"photo.jpp", true, "nBytes = "},
      {"photo.bmp", true, nullptr},
      {"photo.jp2", true, nullptr},
      {"photo.jpc", true, nullptr},
      {"photo.Jpg", false, "unsupported file type !"},
      {"photo.jpeg", false, "unsupported file type !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.ClearBoxes();
    SaveAs(*doc, dir + "/" + c.name);
    EXPECT_EQ(fs::exists(dir + "/" + c.name), c.writes);
    if (c.boxStart) {
      ASSERT_EQ(host.Boxes().size(), 1u);
      // Only the start is compared, since the byte count after it depends on the encoder's output.
      EXPECT_EQ(host.Boxes()[0].text.rfind(c.boxStart, 0), 0u) << host.Boxes()[0].text;
    } else {
      EXPECT_TRUE(host.Boxes().empty()) << ::testing::PrintToString(host.BoxTexts());
    }
  }
  EXPECT_TRUE(host.Failures().empty()) << ::testing::PrintToString(host.Failures());
}

TEST_F(SaveAsTest, OptionSwitchesTheJpegPathForTheNextSave) {
  REQUIRE_CORPUS();
  std::unique_ptr<CDocument> doc = OpenDocumentFile(CopyAs("bmp/wuffs/hat.bmp", "hat.bmp").c_str());
  // Runs the Option command once: picks a radio button, then leaves by the given button, so that
  // only IDOK should take effect.
  auto option = [this](int button, int close) {
    host.ExpectDialog([button, close](CDialog& d) {
      d.ClickButton(button);
      d.ClickButton(close);
      return d.GetModalResult();
    });
    RunOptionCommand();
  };
  option(1005, IDCANCEL);  // IJG chosen, then Cancel: still the own codec
  host.ClearBoxes();
  SaveAs(*doc, dir + "/own.jpg");
  ASSERT_EQ(host.Boxes().size(), 1u);
  EXPECT_EQ(host.Boxes()[0].text.rfind("nBytes = ", 0), 0u);

  option(1005, IDOK);
  EXPECT_EQ(g_nJpegLib, JPEGLIB_IJG);
  host.ClearBoxes();
  SaveAs(*doc, dir + "/ijg.jpg");
  // The absence of the "nBytes" box is the first sign that the other library wrote the file; the
  // differing bytes below are the second.
  EXPECT_TRUE(host.Boxes().empty()) << ::testing::PrintToString(host.BoxTexts());
  ASSERT_TRUE(fs::exists(dir + "/ijg.jpg"));
  EXPECT_NE(testpaths::ReadFile(dir + "/ijg.jpg"), testpaths::ReadFile(dir + "/own.jpg"));
  EXPECT_TRUE(host.Failures().empty());
}

TEST_F(SaveAsTest, DocumentKeepsItsNameAndImage) {
  REQUIRE_CORPUS();
  const std::string input = CopyAs("bmp/wuffs/hat.bmp", "hat.bmp");
  std::unique_ptr<CDocument> doc = OpenDocumentFile(input.c_str());
  const CDibImage& image = *GetDocumentImage(doc.get());
  // A copy of the bytes and the block's address are both kept. The address reveals a replaced
  // block, the bytes a change made in place.
  const std::string before(reinterpret_cast<const char*>(image.m_pDib), image.m_dwDibSize);
  const BYTE* block = image.m_pDib;
  SaveAs(*doc, dir + "/copy.jpg");
  SaveAs(*doc, dir + "/copy.jp2");
  EXPECT_EQ(doc->GetPathName().str(), input);
  EXPECT_EQ(doc->GetTitle().str(), "hat.bmp");
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(image.m_pDib, block);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.m_pDib), image.m_dwDibSize), before);
  ASSERT_EQ(host.FileDialogs().size(), 2u);
  // The second dialog proposes "tmp" again, not the "copy.jpg" of the save before.
  EXPECT_EQ(host.FileDialogs()[1].fileName, "tmp");
}

TEST_F(SaveAsTest, InvalidBmpOpensNoWindowAndSaysWhy) {
  testpaths::WriteFile(dir + "/bad.bmp", "this is not a bitmap at all");
  std::unique_ptr<CDocument> doc = OpenDocumentFile((dir + "/bad.bmp").c_str());
  // A failed open gives the caller a null pointer, so the result of OpenDocumentFile has to be
  // tested before use.
  EXPECT_EQ(doc, nullptr);
  EXPECT_EQ(host.BoxTexts(), std::vector<std::string>{"Can not read " + dir +
                                                      "/bad.bmp: it is not a BMP file that this program can read."});
}

// Save As on a document without an image must not leave even an empty file behind, whichever class
// it has and whichever format is asked for.
TEST_F(SaveAsTest, EmptyDocumentWritesNothing) {
  for (const DocTemplateEntry& entry : DocTemplates()) {
    SCOPED_TRACE(entry.documentClass);
    std::unique_ptr<CDocument> doc = entry.createDocument();
    ASSERT_TRUE(doc->OnNewDocument());
    for (const char* name : {"e.bmp", "e.jpg", "e.jpp", "e.jpc", "e.jp2"}) {
      SaveAs(*doc, dir + "/" + name);
      EXPECT_FALSE(fs::exists(dir + "/" + name)) << name;
    }
  }
  EXPECT_TRUE(host.Failures().empty());
}

}  // namespace
