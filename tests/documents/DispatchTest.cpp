// Opening and Save As of the five documents, with the image's readers and writers recorded: the
// save dialog's setup, the exact-case extension dispatch, the parameter dialogs and their presets,
// and a document that stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ScriptedHost.h"
#include "dialogs/QualityDlg.h"
#include "dialogs/RatioDlg.h"
#include "image/DocTemplates.h"
#include "image/Documents.h"
#include "platform/FileDialog.h"
#include "tests/documents/RecordingDibImage.h"

namespace {

using recording::Calls;

// Pairs each document class with its factory and the reader it must call, so that a test can loop
// over the classes without naming them.
struct DocKind {
  const char* name;
  std::unique_ptr<CDocument> (*create)();
  // Spelled as the recording writes it, since tests build the expected entry from it: "LoadBmp"
  // gives "LoadBmp(/data/x.any)". The .jpc and .jp2 documents share one reader.
  const char* reader;
};

const DocKind kKinds[] = {
    {"CBmpDoc", &CBmpDoc::CreateObject, "LoadBmp"},      {"CJpgDoc", &CJpgDoc::CreateObject, "LoadJpeg"},
    {"CJppDoc", &CJppDoc::CreateObject, "LoadJpp"},      {"CJpcDoc", &CJpcDoc::CreateObject, "LoadJpeg2000"},
    {"CJp2Doc", &CJp2Doc::CreateObject, "LoadJpeg2000"},
};

// The directory name holds a dot on purpose of the name "photo": a search for the last dot in the
// whole path would take "2024/photo" as its extension, where the file has none.
constexpr const char* kDir = "/home/user/pictures.2024/";

// A typed name, the parameter dialog it must bring up (0: none), and the writer call it must
// end in (empty: "unsupported file type !" and no writer).
struct SaveCase {
  const char* name;
  UINT dialog;
  // Compared as a whole, so it fixes the writer, the full path and the parameter. An untouched
  // dialog gives 75 for JPEG and 50 for JPEG 2000.
  std::string call;
};

std::string P(const char* name) { return std::string(kDir) + name; }

// Only the all-lower and all-upper spellings of the five extensions reach a writer; "Jpg" and
// "jpeg" do not. The last extension decides: "photo.bmp.jpp" goes to SaveJpp, and "photo.jpg.txt"
// is refused.
const SaveCase kSaveCases[] = {
    {"photo.bmp", 0, "SaveBmp(" + P("photo.bmp") + ")"},
    {"photo.BMP", 0, "SaveBmp(" + P("photo.BMP") + ")"},
    {"photo.jpg", 144, "SaveJpeg(" + P("photo.jpg") + ",75)"},
    {"photo.JPG", 144, "SaveJpeg(" + P("photo.JPG") + ",75)"},
    {"photo.jpp", 0, "SaveJpp(" + P("photo.jpp") + ")"},
    {"photo.JPP", 0, "SaveJpp(" + P("photo.JPP") + ")"},
    {"photo.jpc", 143, "SaveJpeg2000(" + P("photo.jpc") + ",50)"},
    {"photo.JPC", 143, "SaveJpeg2000(" + P("photo.JPC") + ",50)"},
    {"photo.jp2", 143, "SaveJpeg2000(" + P("photo.jp2") + ",50)"},
    {"photo.JP2", 143, "SaveJpeg2000(" + P("photo.JP2") + ",50)"},
    {"photo.bmp.jpp", 0, "SaveJpp(" + P("photo.bmp.jpp") + ")"},
    {"photo.Jpg", 0, ""},
    {"photo.jPg", 0, ""},
    {"photo.Bmp", 0, ""},
    {"photo.jpeg", 0, ""},
    {"photo.JPEG", 0, ""},
    {"photo.Jp2", 0, ""},
    {"photo.tif", 0, ""},
    {"photo.jpg.txt", 0, ""},
    {"photo.", 0, ""},
    {"photo", 0, ""},
};

class DocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list of calls belongs to the whole program and outlives each test, so entries from an
    // earlier test would otherwise be counted in this one.
    Calls().clear();
    // Readers and writers report success unless a test asks for failure.
    recording::g_nResult = 1;
  }
  CScriptedHost host;
  // Members are built in order of declaration and destroyed in reverse, so the host exists before
  // it is installed and until after it is removed.
  ScopedHost installed{host};
};

// Runs each of the 21 names through each of the five classes. The typed name alone picks the
// writer; the class of the document being saved must make no difference.
TEST_F(DocumentsTest, EveryDocumentDispatchesEveryNameTheSameWay) {
  for (const DocKind& kind : kKinds) {
    for (const SaveCase& c : kSaveCases) {
      SCOPED_TRACE(std::string(kind.name) + " saved as " + c.name);
      Calls().clear();
      host.ClearBoxes();
      // The host serves all the combinations and this count is not reset between them, so the
      // check below uses the difference.
      const int dialogsBefore = host.DialogsShown();
      std::unique_ptr<CDocument> doc = kind.create();
      host.ExpectFileDialog(P(c.name));
      // A parameter dialog is scripted only where one is due. For the other names the count below
      // must not move.
      if (c.dialog) {
        host.ExpectDialog([&c](CDialog& d) {
          EXPECT_EQ(d.GetTemplateId(), c.dialog);
          EXPECT_EQ(d.GetDlgItemText(1003).str(), c.dialog == 144 ? "75" : "50");
          d.ClickButton(IDOK);  // untouched
          return d.GetModalResult();
        });
      }
      // The result says that the command was handled, not that a file was written: it is true for
      // unsupported names too.
      EXPECT_TRUE(doc->OnCmdMsg(ID_FILE_SAVE_AS));
      EXPECT_EQ(host.DialogsShown() - dialogsBefore, c.dialog ? 1 : 0);
      if (c.call.empty()) {
        EXPECT_TRUE(Calls().empty());
        // Stops the test if there is no box, because the next lines read the first one.
        ASSERT_EQ(host.Boxes().size(), 1u);
        EXPECT_EQ(host.Boxes()[0].text, "unsupported file type !");
        EXPECT_EQ(host.Boxes()[0].style, MB_OK);
        EXPECT_EQ(host.Boxes()[0].caption, "Lumatra");
      } else {
        // Comparing the whole list also rules out a second writer or a reload of the saved file.
        EXPECT_EQ(Calls(), std::vector<std::string>{c.call});
        EXPECT_TRUE(host.Boxes().empty());
      }
      EXPECT_TRUE(host.Failures().empty()) << ::testing::PrintToString(host.Failures());
    }
  }
}

// Saves twice from one document. The second dialog must start from the same extension, name, flags
// and filter, with nothing left over from the "copy.bmp" chosen first.
TEST_F(DocumentsTest, SaveDialogIsSetUpAfreshEveryTime) {
  CBmpDoc doc;
  host.ExpectFileDialog(P("copy.bmp"));
  host.ExpectFileDialog(P("again.jpp"));
  doc.OnCmdMsg(ID_FILE_SAVE_AS);
  doc.OnCmdMsg(ID_FILE_SAVE_AS);
  ASSERT_EQ(host.FileDialogs().size(), 2u);
  for (const auto& shown : host.FileDialogs()) {
    EXPECT_FALSE(shown.open);
    EXPECT_EQ(shown.defExt, "bmp");
    EXPECT_EQ(shown.fileName, "tmp");
    // The number and the named flags are checked separately: 4 for OFN_HIDEREADONLY plus 2 for
    // OFN_OVERWRITEPROMPT makes 6.
    EXPECT_EQ(shown.flags, 6u);
    EXPECT_EQ(shown.flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    // Each entry is a label and a pattern divided by a bar, and a double bar closes the list. The
    // two tabs before the JPP label are part of the expected text.
    EXPECT_EQ(shown.filter,
              "BMP Files (*.bmp)|*.bmp|JPG Files (*.jpg)|*.jpg|\t\tJPP Files (*.jpp)|*.jpp|JPC Files "
              "(*.jpc)|*.jpc|JP2 Files (*.jp2)|*.jp2||");
  }
}

// Cancelling ends the command before the extension is looked at, so there is no writer, no
// parameter dialog and no message about the type.
TEST_F(DocumentsTest, CancelledFileDialogDoesNothing) {
  CJpgDoc doc;
  host.ExpectFileDialogCancel();
  doc.OnCmdMsg(ID_FILE_SAVE_AS);
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(host.Boxes().empty());
  EXPECT_EQ(host.DialogsShown(), 0);
  EXPECT_TRUE(host.Failures().empty());
}

struct ParameterCase {
  const char* name;
  const char* file;
  std::function<void(CDialog&)> act;
  std::string call;
};

// Leaving a parameter dialog by Escape or the close box does not call off the save. The file is
// still written, with the preset of 75 or 50, and only OK or Enter passes on a moved slider.
TEST_F(DocumentsTest, ParameterDialogValuesAndPresets) {
  const ParameterCase cases[] = {
      {"quality Escape", "a.jpg",
       [](CDialog& d) {
         // The move to 20 is dropped by the Escape that follows, so the writer gets 75.
         d.MoveSlider(1000, 20);
         d.PressEscape();
       },
       "SaveJpeg(" + P("a.jpg") + ",75)"},
      {"quality close box", "a.JPG", [](CDialog& d) { d.CloseBox(); }, "SaveJpeg(" + P("a.JPG") + ",75)"},
      {"quality 90", "a.jpg",
       [](CDialog& d) {
         d.MoveSlider(1000, 90);
         d.ClickButton(IDOK);
       },
       "SaveJpeg(" + P("a.jpg") + ",90)"},
      {"quality left end", "a.jpg",
       [](CDialog& d) {
         // The left end is 1, and Enter accepts it just as OK would.
         d.ScrollSlider(1000, TB_TOP);
         d.PressEnter();
       },
       "SaveJpeg(" + P("a.jpg") + ",1)"},
      {"ratio Escape", "a.jp2",
       [](CDialog& d) {
         d.MoveSlider(1000, 200);
         d.PressEscape();
       },
       "SaveJpeg2000(" + P("a.jp2") + ",50)"},
      {"ratio close box", "a.JPC", [](CDialog& d) { d.CloseBox(); }, "SaveJpeg2000(" + P("a.JPC") + ",50)"},
      {"ratio right end", "a.jpc",
       [](CDialog& d) {
         // The right end of the ratio range is 300, which would not fit the quality dialog.
         d.ScrollSlider(1000, TB_BOTTOM);
         d.ClickButton(IDOK);
       },
       "SaveJpeg2000(" + P("a.jpc") + ",300)"},
      // The host gives up without ending the dialog: the preset still goes to the writer.
      {"host gives up", "a.jp2", [](CDialog&) {}, "SaveJpeg2000(" + P("a.jp2") + ",50)"},
  };
  for (const ParameterCase& c : cases) {
    SCOPED_TRACE(c.name);
    Calls().clear();
    // A JPP document is used although the targets are JPEG and JPEG 2000: the dialog depends on
    // the target's extension and not on the document.
    CJppDoc doc;
    host.ExpectFileDialog(P(c.file));
    host.ExpectDialog([&c](CDialog& d) {
      c.act(d);
      // An action may leave the dialog open. The script then reports IDCANCEL itself, as a host
      // would that stopped without an answer.
      return d.IsEnded() ? d.GetModalResult() : INT_PTR{IDCANCEL};
    });
    doc.OnCmdMsg(ID_FILE_SAVE_AS);
    EXPECT_EQ(Calls(), std::vector<std::string>{c.call});
  }
  EXPECT_TRUE(host.Failures().empty());
}

// Each save builds its parameter dialog anew, so the 10 accepted for the first file must not
// appear as the second one's starting value.
TEST_F(DocumentsTest, ValueChosenInOneSaveIsNotOfferedInTheNext) {
  CBmpDoc doc;
  host.ExpectFileDialog(P("one.jpg"));
  host.ExpectDialog([](CDialog& d) {
    d.MoveSlider(1000, 10);
    d.ClickButton(IDOK);
    return d.GetModalResult();
  });
  host.ExpectFileDialog(P("two.jpg"));
  host.ExpectDialog([](CDialog& d) {
    // Slider and label are checked separately because they can differ, as when a position is set
    // without a scroll message.
    EXPECT_EQ(d.GetSlider(1000)->GetPos(), 75);
    EXPECT_EQ(d.GetDlgItemText(1003).str(), "75");
    d.ClickButton(IDOK);
    return d.GetModalResult();
  });
  // Both saves run only after all four dialogs are scripted, in the order they will appear: file,
  // quality, file, quality.
  doc.OnCmdMsg(ID_FILE_SAVE_AS);
  doc.OnCmdMsg(ID_FILE_SAVE_AS);
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"SaveJpeg(" + P("one.jpg") + ",10)", "SaveJpeg(" + P("two.jpg") + ",75)"}));
}

// A reader that fails: the JPEG readers have said why and the window opens behind their boxes;
// the silent readers' documents open no window, and a box names the file and the reason.
TEST_F(DocumentsTest, OpeningCallsTheClassReaderAndASilentFailureOpensNothing) {
  // The first pass has the readers succeed and the second has them fail. LoadJpeg returns nothing,
  // so its document opens in both passes.
  for (int result : {1, 0}) {
    recording::g_nResult = result;
    for (const DocKind& kind : kKinds) {
      SCOPED_TRACE(std::string(kind.name) + (result ? " good file" : " bad file"));
      Calls().clear();
      host.ClearBoxes();
      std::unique_ptr<CDocument> doc = kind.create();
      const bool jpeg = std::string(kind.reader) == "LoadJpeg";
      const bool opens = result || jpeg;  // the recording LoadJpeg holds no image but sets no failure
      EXPECT_EQ(doc->OnOpenDocument("/data/x.any"), opens ? TRUE : FALSE);
      EXPECT_EQ(Calls(), std::vector<std::string>{std::string(kind.reader) + "(/data/x.any)"});
      if (opens) {
        EXPECT_TRUE(host.Boxes().empty());
      } else {
        // The recorded reader gives no reason of its own and the path names no file, so the box is
        // expected to carry the system's text for ENOENT.
        EXPECT_EQ(host.BoxTexts(),
                  std::vector<std::string>{std::string("Can not read /data/x.any: ") + std::strerror(ENOENT) + "."});
      }
    }
  }
  recording::g_nResult = 1;
}

TEST_F(DocumentsTest, NewDocumentIsEmptyAndSerializeDoesNothing) {
  for (const DocKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    std::unique_ptr<CDocument> doc = kind.create();
    EXPECT_EQ(doc->OnNewDocument(), TRUE);
    // The archive has no file behind it, so a Serialize that tried to write would have nowhere to
    // put the data.
    CArchive ar(nullptr, CArchive::store);
    doc->Serialize(ar);
    // OnNewDocument succeeds without an image, so code that receives a document must be ready for
    // an empty one.
    EXPECT_FALSE(GetDocumentImage(doc.get())->HasImage());
  }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(DocumentsTest, DocumentStaysAsItWasAfterSaveAs) {
  CBmpDoc doc;
  doc.OnOpenDocument("/data/original.bmp");
  // Opening through OnOpenDocument is followed here by binding the path by hand. The FALSE keeps
  // it off the recent files.
  doc.SetPathName("/data/original.bmp", FALSE);
  // Kept to compare addresses later: saving must leave the same image object in place, not an
  // equal copy.
  const CDibImage* image = &doc.m_image;
  // Covers three ways through the save: a writer after a parameter dialog, a refused extension,
  // and a writer called directly.
  for (const char* name : {"copy.jpg", "copy.unknown", "copy.bmp"}) {
    host.ExpectFileDialog(P(name));
    if (std::string(name) == "copy.jpg") {
      host.ExpectDialog([](CDialog& d) {
        d.ClickButton(IDOK);
        return d.GetModalResult();
      });
    }
    doc.OnCmdMsg(ID_FILE_SAVE_AS);
    EXPECT_EQ(doc.GetPathName().str(), "/data/original.bmp");
    EXPECT_EQ(doc.GetTitle().str(), "original.bmp");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(GetDocumentImage(&doc), image);
  }
  // Only the open read anything.
  EXPECT_EQ(Calls().front(), "LoadBmp(/data/original.bmp)");
  // rfind with position 0 tests whether the entry begins with "Load". A count of one means that
  // none of the three saves read a file again.
  EXPECT_EQ(std::count_if(Calls().begin(), Calls().end(), [](const std::string& s) { return s.rfind("Load", 0) == 0; }),
            1);
  // The proposed name stays "tmp" even though the document has a path of its own.
  for (const auto& shown : host.FileDialogs()) EXPECT_EQ(shown.fileName, "tmp");
}

TEST_F(DocumentsTest, EachClassMapsSaveAsAndPlainSaveFollowsIt) {
  const CommandMap* maps[] = {CBmpDoc::GetThisCommandMap(), CJpgDoc::GetThisCommandMap(), CJppDoc::GetThisCommandMap(),
                              CJpcDoc::GetThisCommandMap(), CJp2Doc::GetThisCommandMap()};
  for (const CommandMap* map : maps) {
    // A null handler marks the end of a map, so this makes sure there is a first entry before its
    // fields are checked.
    ASSERT_NE(map->pEntries[0].pfnHandler, nullptr);
    // 57604 is the value of ID_FILE_SAVE_AS. The literal fixes the number itself, whatever the
    // constant is defined as.
    EXPECT_EQ(map->pEntries[0].nID, 57604u);
    EXPECT_EQ(map->pEntries[1].pfnHandler, nullptr);  // exactly one entry of its own
    EXPECT_EQ(map->pBaseMap, CDocument::GetThisCommandMap());
  }
  for (const DocKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Calls().clear();
    std::unique_ptr<CDocument> doc = kind.create();
    host.ExpectFileDialog(P("saved.jpp"));
    // Plain Save has no entry in these maps and yet brings up the file dialog, which shows that it
    // is passed on to the class's Save As.
    EXPECT_TRUE(doc->OnCmdMsg(ID_FILE_SAVE));
    EXPECT_EQ(Calls(), std::vector<std::string>{"SaveJpp(" + P("saved.jpp") + ")"});
    EXPECT_TRUE(doc->HasCommandHandler(ID_FILE_SAVE_AS));
    EXPECT_FALSE(doc->HasCommandHandler(ID_FILE_PRINT));
  }
  // A plain document has no Save As, so its Save does nothing.
  CDocument plain;
  EXPECT_TRUE(plain.OnCmdMsg(ID_FILE_SAVE));
  EXPECT_TRUE(host.Failures().empty());
}

TEST_F(DocumentsTest, CloseGoesToTheFramesHandler) {
  CJpgDoc doc;
  int closed = 0;
  // With a handler set, Close is handed over to it. The platform test at the end of the file
  // covers the case without one.
  doc.m_onClose = [&closed](CDocument&) { ++closed; };
  EXPECT_TRUE(doc.OnCmdMsg(ID_FILE_CLOSE));
  EXPECT_EQ(closed, 1);
}

TEST(DocTemplates, RegisteredInOrderWithTheirStrings) {
  const auto& templates = DocTemplates();
  // The arrays run in parallel and in order of registration, so moving a template means moving its
  // entry in each of them. The JPEG template comes first.
  const UINT ids[] = {130, 129, 131, 132, 133};
  const char* classes[] = {"CJpgDoc", "CBmpDoc", "CJpcDoc", "CJp2Doc", "CJppDoc"};
  const char* filters[] = {"JPG Files (*.jpg)", "BMP Files (*.bmp)", "JPC Files (*.jpc)", "JP2 Files (*.jp2)",
                           "JPP Files (*.jpp)"};
  const char* exts[] = {".jpg", ".bmp", ".jpc", ".jp2", ".jpp"};
  for (size_t i = 0; i < templates.size(); ++i) {
    SCOPED_TRACE(classes[i]);
    const DocTemplateEntry& t = templates[i];
    EXPECT_EQ(t.nIDResource, ids[i]);
    EXPECT_STREQ(t.documentClass, classes[i]);
    EXPECT_EQ(GetDocString(t, docName).str(), "Lumatra");
    EXPECT_EQ(GetDocString(t, regFileTypeId).str(), "Lumatra.Document");
    EXPECT_EQ(GetDocString(t, windowTitle).str(), "");
    EXPECT_EQ(GetDocString(t, fileNewName).str(), "Lumatra");
    EXPECT_EQ(GetDocString(t, filterName).str(), filters[i]);
    EXPECT_EQ(GetDocString(t, filterExt).str(), exts[i]);
    // The space at the end belongs to the string.
    EXPECT_EQ(GetDocString(t, regFileTypeName).str(), "Lumatra Document ");
  }
}

// Unlike Save As, opening ignores case and also takes ".jpeg". Unknown, missing and empty names
// fall back to 130, the JPEG template. Only the file's own last extension counts:
// "/p/dir.bmp/noext" gives 130 and "/p/x.jpp.bmp" gives 129.
TEST(DocTemplates, OpeningPicksTheTemplateByExtensionIgnoringCase) {
  struct {
    const char* path;
    UINT id;
  } const cases[] = {
      {"/p/picture.BMP", 129}, {"/p/picture.bmp", 129}, {"/p/photo.JPEG", 130},
      {"/p/photo.jpeg", 130},  {"/p/photo.Jpg", 130},   {"/p/x.jpc", 131},
      {"/p/x.JPC", 131},       {"/p/x.jP2", 132},       {"/p/x.JPP", 133},
      {"/p/x.tif", 130},       {"/p/noext", 130},       {"/p/dir.bmp/noext", 130},
      {"/p/x.jpp.bmp", 129},   {"x.jp2", 132},          {"", 130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MatchDocTemplate(c.path).nIDResource, c.id);
  }
}

TEST_F(DocumentsTest, OpenDocumentFileCreatesTheMatchedClassAndBindsThePath) {
  std::unique_ptr<CDocument> doc = OpenDocumentFile("/p/picture.BMP");
  ASSERT_NE(doc, nullptr);
  // The cast checks the class that was really created, which the recorded reader alone would not
  // prove.
  EXPECT_NE(dynamic_cast<CBmpDoc*>(doc.get()), nullptr);
  EXPECT_EQ(doc->GetPathName().str(), "/p/picture.BMP");
  EXPECT_EQ(doc->GetTitle().str(), "picture.BMP");
  EXPECT_EQ(Calls(), std::vector<std::string>{"LoadBmp(/p/picture.BMP)"});
  Calls().clear();
  // Assigning the new document destroys the first one. The list was cleared before this, so it
  // must hold just the one JPEG read.
  doc = OpenDocumentFile("/p/photo.JPEG");
  EXPECT_NE(dynamic_cast<CJpgDoc*>(doc.get()), nullptr);
  EXPECT_EQ(Calls(), std::vector<std::string>{"LoadJpeg(/p/photo.JPEG)"});
}

}  // namespace

namespace {

// The platform document on its own: opening through Serialize, New clearing the binding.
class CArchiveDoc : public CDocument {
 public:
  void Serialize(CArchive& ar) override {
    ++m_nSerialized;
    // True only when the archive is in loading mode and has a file attached, which is what opening
    // has to provide.
    m_bLoading = ar.IsLoading() && ar.GetFile() != nullptr;
  }
  // Only counts; the base version is not called, so the counter shows how often the platform asks
  // for the contents to be dropped.
  void DeleteContents() override { ++m_nDeleted; }
  int m_nSerialized = 0, m_nDeleted = 0;
  bool m_bLoading = false;
};

TEST(PlatformDocument, OpenSerializesFromTheFileAndNewUnbinds) {
  CArchiveDoc doc;
  // A file that cannot be opened fails before Serialize is reached, so the counter stays at 0.
  EXPECT_FALSE(doc.OnOpenDocument("/nonexistent/file.bin"));
  EXPECT_EQ(doc.m_nSerialized, 0);
  // On Linux this path leads to the running program, a readable file that needs no test data.
  EXPECT_TRUE(doc.OnOpenDocument("/proc/self/exe"));
  EXPECT_EQ(doc.m_nSerialized, 1);
  EXPECT_TRUE(doc.m_bLoading);

  std::vector<std::string> recent;
  doc.m_onAddToRecentFiles = [&recent](const char* path) { recent.emplace_back(path); };
  doc.SetPathName("/a/b.jpg");
  // FALSE leaves the path off the recent list, which therefore holds only the first one, but the
  // title still changes.
  doc.SetPathName("/a/c.jpg", FALSE);
  EXPECT_EQ(recent, std::vector<std::string>{"/a/b.jpg"});
  EXPECT_EQ(doc.GetTitle().str(), "c.jpg");
  doc.SetModifiedFlag();
  EXPECT_TRUE(doc.IsModified());
  // Opening may already have emptied the document, so the checks below count from here: one more
  // for New, then one more for Close.
  const int deleted = doc.m_nDeleted;
  EXPECT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.m_nDeleted, deleted + 1);
  EXPECT_EQ(doc.GetPathName().str(), "");
  EXPECT_FALSE(doc.IsModified());
  // Close without a frame's handler only empties it.
  EXPECT_TRUE(doc.OnCmdMsg(ID_FILE_CLOSE));
  EXPECT_EQ(doc.m_nDeleted, deleted + 2);
}

}  // namespace
