// The running shell under the scripted host: start state, opening by type, views and their
// scroll sizes, menus, toolbar, status prompts, the commands of the menus and the recent files.
#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTest>
#include <QToolBar>
#include <cstdio>
#include <map>

#include "AppTestSupport.h"
#include "app/AboutDlg.h"
#include "app/BmpView.h"
#include "app/ChildFrm.h"
#include "app/Jp2View.h"
#include "app/JpcView.h"
#include "app/JpgView.h"
#include "app/JppView.h"
#include "common/TestPaths.h"
#include "dialogs/OptionDlg.h"
#include "image/JpegLib.h"
#include "platform/dialog/Dialog.h"
#include "platform/headless/RecordingDC.h"
#include "platform/qt/ControlBars.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/QtResources.h"
#include "platform/qt/QtText.h"
#include "res/Resource.h"
#include "res/dialogs/DialogIds.h"
#include "velquin/Velquin.h"

using apptest::Bmp24;
using apptest::Bmp8;
using apptest::MakeFile;
using apptest::ProcessDeferred;

namespace {

// Runs the real application object through the fixture apptest::ShellTest and checks what a user
// would see: titles, menus, panes, child windows and message boxes. Commands go in through
// ClickMenu, which needs a menu item for them, or straight through Frame().OnCommand. m_host plays
// the user, so an answer to a dialog has to be queued before the command that opens it. Closing a
// window is finished in deferred work, and the tests call ProcessDeferred before they count what
// is left. The helpers at the top turn Qt menus into lists of strings so that a whole menu can be
// compared at once.
std::vector<std::string> MenuTitles(const CMainFrame& frame) {
  std::vector<std::string> titles;
  auto* window = static_cast<QMainWindow*>(frame.GetWidget());
  for (QAction* action : window->menuBar()->actions()) titles.push_back(FromQtText(action->text()));
  return titles;
}

// Gives the menu as the user sees it: hidden actions are left out, a separator becomes "-", and
// mnemonic marks and the key after the tab stay in the text. The menu is read without a check, so
// it must not be null.
std::vector<std::string> ItemTexts(QMenu* menu) {
  std::vector<std::string> texts;
  for (QAction* action : menu->actions()) {
    if (!action->isVisible()) continue;
    texts.push_back(action->isSeparator() ? "-" : FromQtText(action->text()));
  }
  return texts;
}

// Null means either that no child window is active or that its view is not a CScrollView, so
// callers assert on the result before using it.
CScrollView* ActiveView(CMainFrame& frame) {
  CMDIChildWnd* child = frame.MDIGetActive();
  return child ? dynamic_cast<CScrollView*>(child->GetActiveView()) : nullptr;
}

}  // namespace

class StartTest : public apptest::ShellTest {};

TEST_F(StartTest, MainWindowAloneWithMenu128) {
  EXPECT_EQ(Frame().GetMenuResourceId(), IDR_MAINFRAME);
  EXPECT_EQ(MenuTitles(Frame()), (std::vector<std::string>{"File(&F)", "Help(&H)"}));
  // Close and Save as are absent here; they come with a document's menu. Recent Files is the
  // placeholder shown while no file is remembered.
  EXPECT_EQ(ItemTexts(Frame().FindMenu("File(&F)")),
            (std::vector<std::string>{"Open(&O)...\tCtrl+O", "-", "Option(&P)", "-", "Recent Files", "-", "Exit(&X)"}));
  EXPECT_EQ(ItemTexts(Frame().FindMenu("Help(&H)")), (std::vector<std::string>{"About Lumatra(&A)...", "-", "Usage"}));
  EXPECT_TRUE(Frame().GetChildFrames().empty());
  EXPECT_EQ(FromQtText(Frame().GetWidget()->windowTitle()), "Lumatra");
  EXPECT_EQ(PaneText(0), "就绪");
  // Nothing is opened or made at start.
  for (const auto& docTemplate : m_app->GetDocTemplates()) EXPECT_TRUE(docTemplate->GetDocuments().empty());
  EXPECT_TRUE(m_host.Boxes().empty());
}

// The order of registration can be seen elsewhere too: the filters of the Open dialog follow it,
// and in the New dialog entry 0 is JPG and entry 1 BMP. Changing it means changing those tests as
// well.
TEST_F(StartTest, TemplatesRegisteredInOrderWithTheirFields) {
  const auto& templates = m_app->GetDocTemplates();
  ASSERT_EQ(templates.size(), 5u);
  const UINT order[] = {IDR_JPGTYPE, IDR_BMPTYPE, IDR_JPCTYPE, IDR_JP2TYPE, IDR_JPPTYPE};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(templates[i]->GetResourceId(), order[i]);
  // The application's named members are plain pointers to the templates held in the list, so each
  // must be the same object as its list entry, not an equal one.
  EXPECT_EQ(m_app->m_pJpgTemplate, templates[0].get());
  EXPECT_EQ(m_app->m_pBmpTemplate, templates[1].get());
  EXPECT_EQ(m_app->m_pJpcTemplate, templates[2].get());
  EXPECT_EQ(m_app->m_pJp2Template, templates[3].get());
  EXPECT_EQ(m_app->m_pJppTemplate, templates[4].get());
  EXPECT_EQ(m_app->m_strRegistryKey, "Local AppWizard-Generated Applications");
  EXPECT_EQ(m_app->m_strAppName, "Lumatra");
  ASSERT_NE(m_app->GetRecentFileList(), nullptr);
  // GetSize is the number of places, 4 even before a file was opened; GetCount, used further down,
  // is the number of files held.
  EXPECT_EQ(m_app->GetRecentFileList()->GetSize(), 4);
}

// --- Opening by type ---

struct OpenCase {
  const char* name;
  // The same id stands for the template and for the menu the main window shows while such a
  // document is active, so the test compares both with it.
  UINT templateId;
};

class OpenByTypeTest : public apptest::ShellTest, public ::testing::WithParamInterface<OpenCase> {};

// Opens one file per case and follows the choice from its name to the template, the menu, the view
// and the document class. Each case gets a shell of its own, so nothing is left over from the case
// before.
TEST_P(OpenByTypeTest, PicksTemplateViewAndMenu) {
  const OpenCase& c = GetParam();
  // Every file starts out as a BMP whatever it is called. JPG names keep that content, since their
  // window opens even when the reader refuses it; the other types need real data, written below.
  std::string path = MakeFile(m_dir, c.name, Bmp24(8, 6));
  // For "noextension" this yields no real extension. If the path has no dot at all, rfind gives
  // npos, npos + 1 wraps to 0 and the whole path is taken; either way none of the branches below
  // matches.
  const std::string ext = path.substr(path.rfind('.') + 1);
  if (ext == "jpp") {
    // Nor does a JPP document whose data is far too short for the size its header claims.
    testpaths::WriteFile(path, apptest::GreyJpp16());
  }
  // The comparison is case-sensitive and fits the names in the list of cases, c.jpc and d.JP2. A
  // new case called x.jp2 would keep its BMP content unless it is added here.
  if (ext == "jpc" || ext == "JP2") {
    // A JPEG 2000 document whose file cannot be read opens no window: give it a real one.
    const std::string bmp = MakeFile(m_dir, "source.bmp", Bmp24(8, 6));
    // The transcoder overwrites the placeholder at path. It must report 1, or the window check
    // below would fail for a reason that has nothing to do with the choice of template.
    ASSERT_EQ(ImageTranscode(bmp.c_str(), path.c_str(), 50), 1);
    std::remove(bmp.c_str());
  }
  CMDIChildWnd* child = Open(path);
  ASSERT_NE(child, nullptr);
  EXPECT_NE(dynamic_cast<CChildFrame*>(child), nullptr);
  ASSERT_NE(child->GetDocTemplate(), nullptr);
  EXPECT_EQ(child->GetDocTemplate()->GetResourceId(), c.templateId);
  EXPECT_EQ(Frame().GetMenuResourceId(), c.templateId);
  EXPECT_EQ(MenuTitles(Frame()), (std::vector<std::string>{"File(&F)", "Windows(&W)", "Help(&H)"}));
  CView* view = child->GetActiveView();
  CDocument* doc = child->GetActiveDocument();
  // Template, view and document are separate classes tied together at registration, so a wrong
  // pairing would still open a window. Only the casts show it.
  switch (c.templateId) {
    case IDR_BMPTYPE:
      EXPECT_NE(dynamic_cast<CBmpView*>(view), nullptr);
      EXPECT_NE(dynamic_cast<CBmpDoc*>(doc), nullptr);
      break;
    case IDR_JPGTYPE:
      EXPECT_NE(dynamic_cast<CJpgView*>(view), nullptr);
      EXPECT_NE(dynamic_cast<CJpgDoc*>(doc), nullptr);
      break;
    case IDR_JPCTYPE:
      EXPECT_NE(dynamic_cast<CJpcView*>(view), nullptr);
      EXPECT_NE(dynamic_cast<CJpcDoc*>(doc), nullptr);
      break;
    case IDR_JP2TYPE:
      EXPECT_NE(dynamic_cast<CJp2View*>(view), nullptr);
      EXPECT_NE(dynamic_cast<CJp2Doc*>(doc), nullptr);
      break;
    case IDR_JPPTYPE:
      EXPECT_NE(dynamic_cast<CJppView*>(view), nullptr);
      EXPECT_NE(dynamic_cast<CJppDoc*>(doc), nullptr);
      break;
    default:
      FAIL();
  }
  EXPECT_EQ(doc->GetPathName().str(), path);
  // The title is the bare file name with its case kept, while the document's path is the full one.
  EXPECT_EQ(FromQtText(child->GetTitle()), std::string(c.name));
  // The window is there even for the JPG reader that could not read a BMP in disguise.
  EXPECT_TRUE(child->GetSubWindow()->isVisible());
}

// The cases cover upper case, the longer JPEG extension, a name without an extension and an
// unknown one. The last two end up with the JPG template.
INSTANTIATE_TEST_SUITE_P(Names, OpenByTypeTest,
                         ::testing::Values(OpenCase{"a.bmp", IDR_BMPTYPE}, OpenCase{"picture.BMP", IDR_BMPTYPE},
                                           OpenCase{"b.jpg", IDR_JPGTYPE}, OpenCase{"photo.JPEG", IDR_JPGTYPE},
                                           OpenCase{"c.jpc", IDR_JPCTYPE}, OpenCase{"d.JP2", IDR_JP2TYPE},
                                           OpenCase{"e.jpp", IDR_JPPTYPE}, OpenCase{"noextension", IDR_JPGTYPE},
                                           OpenCase{"f.tif", IDR_JPGTYPE}));

class OpenTest : public apptest::ShellTest {};

TEST_F(OpenTest, OpenDialogListsTheTemplatesThenAllFiles) {
  // The answer is queued before the command, because the dialog opens and is answered inside
  // OnCommand.
  m_host.ExpectFileDialogCancel();
  Frame().OnCommand(ID_FILE_OPEN);
  ASSERT_EQ(m_host.FileDialogs().size(), 1u);
  const auto& shown = m_host.FileDialogs()[0];
  EXPECT_TRUE(shown.open);
  // The filter is a chain of name and pattern pairs split by bars and closed by a double bar. The
  // templates come in the order of registration, JPG first, and the entry for all files last.
  EXPECT_EQ(shown.filter,
            "JPG Files (*.jpg)|*.jpg|BMP Files (*.bmp)|*.bmp|JPC Files (*.jpc)|*.jpc|JP2 Files (*.jp2)|*.jp2|"
            "JPP Files (*.jpp)|*.jpp|所有文件 (*.*)|*.*||");
  EXPECT_TRUE(Frame().GetChildFrames().empty());
}

TEST_F(OpenTest, FileAlreadyOpenIsActivatedNotOpenedAgain) {
  const std::string first = MakeFile(m_dir, "one.bmp", Bmp24(4, 4));
  const std::string second = MakeFile(m_dir, "two.bmp", Bmp24(4, 4));
  CMDIChildWnd* firstChild = Open(first);
  Open(second);
  // Needed for the next line to mean something: were the first window still active here, opening
  // its file again could not show that it gets activated.
  ASSERT_NE(Frame().MDIGetActive(), firstChild);
  EXPECT_EQ(Open(first), firstChild);
  EXPECT_EQ(Frame().GetChildFrames().size(), 2u);
  // Three opens, two documents: the third call found the file among those already open.
  EXPECT_EQ(m_app->m_pBmpTemplate->GetDocuments().size(), 2u);
}

// Calls OnDraw directly with a device context that records its calls, without opening windows in
// the shell. All three documents load the same 8-bit file, so a difference in the record comes
// from the views alone.
TEST_F(OpenTest, BmpViewRealisesThePaletteOtherViewsDoNot) {
  const std::string path = MakeFile(m_dir, "grey.bmp", Bmp8(16, 8));
  // The documents are declared before the views and are therefore destroyed after them, so no view
  // outlives the document it was given.
  CBmpDoc bmpDoc;
  CJpcDoc jpcDoc;
  CJp2Doc jp2Doc;
  ASSERT_TRUE(bmpDoc.m_image.LoadBmp(path.c_str()));
  ASSERT_TRUE(jpcDoc.m_image.LoadBmp(path.c_str()));
  ASSERT_TRUE(jp2Doc.m_image.LoadBmp(path.c_str()));
  // With a null handle the comparison of palettes below would match null with null and prove
  // nothing.
  ASSERT_NE(bmpDoc.m_image.m_palette.GetSafeHandle(), nullptr);
  CBmpView bmpView;
  CJpcView jpcView;
  CJp2View jp2View;
  QWidget parent;
  bmpView.Create(&parent, &bmpDoc, nullptr);
  jpcView.Create(&parent, &jpcDoc, nullptr);
  jp2View.Create(&parent, &jp2Doc, nullptr);
  CRecordingDC bmpDC, jpcDC, jp2DC;
  bmpView.OnDraw(&bmpDC);
  jpcView.OnDraw(&jpcDC);
  jp2View.OnDraw(&jp2DC);
  ASSERT_EQ(bmpDC.realized.size(), 1u);
  EXPECT_EQ(bmpDC.realized[0], bmpDoc.m_image.m_palette.GetSafeHandle());
  // The picture has to come last: a palette realised after the stretch would be too late for it.
  // The other two views record a single stretch and nothing before it.
  EXPECT_EQ(bmpDC.calls.back(), "stretch");
  EXPECT_TRUE(jpcDC.realized.empty());
  EXPECT_TRUE(jp2DC.realized.empty());
  EXPECT_EQ(jpcDC.calls, (std::vector<std::string>{"stretch"}));
  EXPECT_EQ(jp2DC.calls, (std::vector<std::string>{"stretch"}));
  ASSERT_EQ(bmpDC.stretches.size(), 1u);
  EXPECT_EQ(bmpDC.stretches[0].xDest, 0);
  EXPECT_EQ(bmpDC.stretches[0].yDest, 0);
  EXPECT_EQ(bmpDC.stretches[0].destWidth, 16);
  EXPECT_EQ(bmpDC.stretches[0].destHeight, 8);
}

// --- Scroll sizes ---

struct ScrollCase {
  int width, height;
  CSize page, line;
};

class ScrollSizeTest : public apptest::ShellTest, public ::testing::WithParamInterface<ScrollCase> {};

// The expected numbers are fixed parts of the image size in whole numbers: a page is half of it, a
// line a fiftieth. For 1000 x 750 that is 500 x 375 and 20 x 15.
TEST_P(ScrollSizeTest, FromTheImage) {
  const ScrollCase& c = GetParam();
  Open(MakeFile(m_dir, "image.bmp", Bmp24(c.width, c.height)));
  CScrollView* view = ActiveView(Frame());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetMapMode(), MM_TEXT);
  EXPECT_EQ(view->GetTotalSize(), (CSize{c.width, c.height}));
  EXPECT_EQ(view->GetPageSize(), c.page);
  EXPECT_EQ(view->GetLineSize(), c.line);
}

// The cases sit on the rounding: 40 / 50 and 30 / 50 are both 0, and 99 x 49 gives a page of 49 x
// 24 and a line of 1 x 0.
INSTANTIATE_TEST_SUITE_P(Sizes, ScrollSizeTest,
                         ::testing::Values(ScrollCase{40, 30, {20, 15}, {0, 0}},
                                           ScrollCase{1000, 750, {500, 375}, {20, 15}},
                                           ScrollCase{99, 49, {49, 24}, {1, 0}}));

TEST_F(OpenTest, ZeroLineSizeStillScrollsByATenthOfThePage) {
  Open(MakeFile(m_dir, "small.bmp", Bmp24(40, 30)));
  CScrollView* view = ActiveView(Frame());
  ASSERT_NE(view, nullptr);
  // The view was given a line of 0, which would not move at all, so a tenth of the page takes its
  // place: 20 / 10 = 2 across and 15 / 10 = 1 down.
  EXPECT_EQ(view->GetDeviceLineSize(), (CSize{2, 1}));
  EXPECT_EQ(view->GetDevicePageSize(), (CSize{20, 15}));
}

// An unreadable JPG still gets a window, with an image of size zero and a message, unlike the BMP
// in the next test, which gets none.
TEST_F(OpenTest, UnreadableJpegGivesAnEmptyViewWithNoScrolling) {
  Open(MakeFile(m_dir, "broken.jpg", "not really a JPEG"));
  CScrollView* view = ActiveView(Frame());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetTotalSize(), (CSize{0, 0}));
  EXPECT_EQ(view->GetPageSize(), (CSize{0, 0}));
  EXPECT_EQ(view->GetLineSize(), (CSize{0, 0}));
  ASSERT_FALSE(m_host.Boxes().empty());
  EXPECT_EQ(m_host.BoxTexts().back(), "Format not supported, sorry!");
}

TEST_F(OpenTest, UnreadableBmpOpensNoWindowAndSaysWhy) {
  const std::string path = MakeFile(m_dir, "broken.bmp", "BM not really a bitmap");
  EXPECT_EQ(Open(path), nullptr);
  // The whole list is compared, so a second box on top of this one would fail too.
  EXPECT_EQ(m_host.BoxTexts(),
            std::vector<std::string>{"Can not read " + path + ": it is not a BMP file that this program can read."});
}

// --- New ---

TEST_F(OpenTest, NewOffersTheFiveTemplatesAndMakesAnEmptyDocument) {
  std::vector<std::string> offered;
  // The function runs while OnCommand is still on the stack, so it may write to the local variable
  // it captured.
  m_host.ExpectDialog([&offered](CDialog& dialog) {
    // The cast to a reference throws if some other dialog shows up, so the test cannot go on with
    // the wrong one.
    auto& chooser = dynamic_cast<CNewTypeDlg&>(dialog);
    offered = chooser.ListItems(CNewTypeDlg::IDC_LISTBOX);
    EXPECT_EQ(chooser.GetCurSel(CNewTypeDlg::IDC_LISTBOX), 0);
    chooser.SetCurSel(CNewTypeDlg::IDC_LISTBOX, 1);  // the second: BMP
    dialog.ClickButton(IDOK);
    return dialog.GetModalResult();
  });
  // Ctrl+N is the only way to New: no menu item carries it.
  EXPECT_FALSE(ClickMenu(ID_FILE_NEW));
  Frame().OnCommand(ID_FILE_NEW);
  // All five document strings carry the same name for new files, so the entries look alike and
  // only their position tells them apart. That is why the second entry is picked by index.
  EXPECT_EQ(offered, std::vector<std::string>(5, "Lumatra"));
  CMDIChildWnd* child = Frame().MDIGetActive();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetDocTemplate(), m_app->m_pBmpTemplate);
  // A new document has no file to be named after; its title is the name from the document string
  // with a number behind it.
  EXPECT_EQ(FromQtText(child->GetTitle()), "Lumatra1");
  CScrollView* view = ActiveView(Frame());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetTotalSize(), (CSize{0, 0}));
}

// Escape leaves the chooser without a template, so neither a document nor a window may appear.
TEST_F(OpenTest, NewCancelledMakesNothing) {
  m_host.ExpectDialog([](CDialog& dialog) {
    dialog.PressEscape();
    return dialog.GetModalResult();
  });
  Frame().OnCommand(ID_FILE_NEW);
  EXPECT_TRUE(Frame().GetChildFrames().empty());
}

// --- Closing, windows ---

class WindowsTest : public apptest::ShellTest {};

TEST_F(WindowsTest, ClosingTheLastChildBringsMenu128Back) {
  Open(MakeFile(m_dir, "a.bmp", Bmp24(4, 4)));
  // Opened last, the JPP window is the active one, and the menu follows the active window: JPP
  // now, BMP once it is closed, and the main menu after the last.
  CMDIChildWnd* jpp = Open(MakeFile(m_dir, "b.jpp", apptest::GreyJpp16()));
  EXPECT_EQ(Frame().GetMenuResourceId(), IDR_JPPTYPE);
  // The close box of the JPP window.
  jpp->GetSubWindow()->close();
  // Until the deferred work has run, the closed child may still be counted, so this has to come
  // before the checks.
  ProcessDeferred();
  EXPECT_EQ(Frame().GetChildFrames().size(), 1u);
  EXPECT_EQ(Frame().GetMenuResourceId(), IDR_BMPTYPE);
  EXPECT_TRUE(m_app->m_pJppTemplate->GetDocuments().empty());
  // File, Close on the BMP window.
  EXPECT_TRUE(ClickMenu(ID_FILE_CLOSE));
  ProcessDeferred();
  EXPECT_TRUE(Frame().GetChildFrames().empty());
  EXPECT_EQ(Frame().GetMenuResourceId(), IDR_MAINFRAME);
  EXPECT_EQ(MenuTitles(Frame()), (std::vector<std::string>{"File(&F)", "Help(&H)"}));
  EXPECT_TRUE(m_app->m_pBmpTemplate->GetDocuments().empty());
}

TEST_F(WindowsTest, NewWindowShowsTheSameDocumentTwice) {
  CMDIChildWnd* first = Open(MakeFile(m_dir, "pic.bmp", Bmp24(4, 4)));
  EXPECT_TRUE(ClickMenu(ID_WINDOW_NEW));
  ASSERT_EQ(Frame().GetChildFrames().size(), 2u);
  CMDIChildWnd* second = Frame().MDIGetActive();
  ASSERT_NE(second, first);
  // The second window gets a view of its own on the same document object; the file is not loaded
  // into a second one. The numbers in the titles exist only while there is more than one window.
  EXPECT_EQ(second->GetActiveDocument(), first->GetActiveDocument());
  EXPECT_EQ(FromQtText(first->GetTitle()), "pic.bmp:1");
  EXPECT_EQ(FromQtText(second->GetTitle()), "pic.bmp:2");
  // The Windows menu lists both windows, the active one checked.
  QMenu* windows = Frame().FindMenu("Windows(&W)");
  ASSERT_NE(windows, nullptr);
  // The list of windows at the end of the menu is brought up to date here, so it has to be called
  // before the items are read.
  Frame().UpdateCommandUI();
  EXPECT_EQ(ItemTexts(windows), (std::vector<std::string>{"New Window(&N)", "Cascade(&C)", "Tile(&T)", "Arrange(&A)",
                                                          "-", "&1 pic.bmp:1", "&2 pic.bmp:2"}));
  EXPECT_TRUE(windows->actions().back()->isChecked());
  // Closing one window keeps the document; the other's title loses its number.
  second->GetSubWindow()->close();
  ProcessDeferred();
  // The document lives as long as one window shows it. Only when the last one goes does its
  // template drop it.
  EXPECT_EQ(m_app->m_pBmpTemplate->GetDocuments().size(), 1u);
  EXPECT_EQ(FromQtText(first->GetTitle()), "pic.bmp");
}

// File, Close acts on the document, not on the window: of three windows the two on pic.bmp go and
// the one on keep.bmp stays.
TEST_F(WindowsTest, FileCloseClosesEveryWindowOfTheDocument) {
  Open(MakeFile(m_dir, "keep.bmp", Bmp24(4, 4)));
  Open(MakeFile(m_dir, "pic.bmp", Bmp24(4, 4)));
  EXPECT_TRUE(ClickMenu(ID_WINDOW_NEW));
  ASSERT_EQ(Frame().GetChildFrames().size(), 3u);
  EXPECT_TRUE(ClickMenu(ID_FILE_CLOSE));
  ProcessDeferred();
  ASSERT_EQ(Frame().GetChildFrames().size(), 1u);
  EXPECT_EQ(FromQtText(Frame().GetChildFrames()[0]->GetTitle()), "keep.bmp");
  EXPECT_EQ(m_app->m_pBmpTemplate->GetDocuments().size(), 1u);
}

// The scripted host that also notes the main window's title and menu at every box.
class NotingHost : public CScriptedHost {
 public:
  // Called before each box is answered; left empty, the class behaves like its base.
  std::function<void()> atBox;
  // The note is taken first and the base class answers second, so what is recorded is the state of
  // the main window while the box is up.
  int MessageBox(const char* text, const char* caption, UINT style) override {
    if (atBox) atBox();
    return CScriptedHost::MessageBox(text, caption, style);
  }
};

// While a reader's boxes are up the main window still shows what it showed before; its title and
// menus change only when the document's window opens, and not at all for a file that opens none.
TEST_F(WindowsTest, TitleAndMenusChangeOnlyWhenADocumentWindowOpens) {
  const auto title = [this] { return FromQtText(Frame().GetWidget()->windowTitle()); };
  // A JPP header claiming 16 x 16 pixels with too little data for them, and the whole grey one.
  const std::string grey = apptest::GreyJpp16();
  // The order counts. The file that opens no window comes first and leaves the main menu in place;
  // after grey.jpp a JPP window is open, and a case behind it would start from another title and
  // menu.
  const struct {
    const char* name;
    std::string bytes;
    bool opens;
  } cases[] = {{"short.jpp", grey.substr(0, 8), false}, {"grey.jpp", grey, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NotingHost host;
    // Declared after the host, so it is destroyed first and never refers to a host that is already
    // gone.
    ScopedHost scoped(host);
    std::vector<std::string> titles;
    std::vector<UINT> menus;
    host.atBox = [&] {
      titles.push_back(title());
      menus.push_back(Frame().GetMenuResourceId());
    };
    host.ExpectFileDialog(MakeFile(m_dir, c.name, c.bytes));
    Frame().OnCommand(ID_FILE_OPEN);
    // Without a single box the two loops below would have nothing to look at and would pass.
    ASSERT_FALSE(titles.empty());
    for (const std::string& shown : titles) EXPECT_EQ(shown, "Lumatra");
    for (UINT menu : menus) EXPECT_EQ(menu, static_cast<UINT>(IDR_MAINFRAME));
    EXPECT_EQ(title(), c.opens ? std::string("Lumatra - ") + c.name : std::string("Lumatra"));
    EXPECT_EQ(Frame().GetMenuResourceId(), static_cast<UINT>(c.opens ? IDR_JPPTYPE : IDR_MAINFRAME));
  }
}

// Follows the title through each change: another document becomes active, a second window opens, a
// child is maximised and restored, everything is closed.
TEST_F(WindowsTest, MainTitleNamesTheActiveDocument) {
  const auto title = [this] { return FromQtText(Frame().GetWidget()->windowTitle()); };
  CMDIChildWnd* first = Open(MakeFile(m_dir, "pic.bmp", Bmp24(4, 4)));
  EXPECT_EQ(title(), "Lumatra - pic.bmp");
  Open(MakeFile(m_dir, "other.jpp", apptest::GreyJpp16()));
  EXPECT_EQ(title(), "Lumatra - other.jpp");
  first->MDIActivate();
  EXPECT_EQ(title(), "Lumatra - pic.bmp");
  // A second window of the document: the frame still names the document, the maximised child
  // its own title.
  EXPECT_TRUE(ClickMenu(ID_WINDOW_NEW));
  EXPECT_EQ(title(), "Lumatra - pic.bmp");
  Frame().MDIGetActive()->GetSubWindow()->showMaximized();
  // Maximised, the child has no title bar of its own, so its title with the window number moves
  // into the main title in brackets. Restored, the main title names just the document again.
  EXPECT_EQ(title(), "Lumatra - [pic.bmp:2]");
  Frame().MDIGetActive()->GetSubWindow()->showNormal();
  EXPECT_EQ(title(), "Lumatra - pic.bmp");
  // With every window closed the title is the program's alone.
  m_app->CloseAllDocuments();
  ProcessDeferred();
  EXPECT_EQ(title(), "Lumatra");
}

TEST_F(WindowsTest, CascadeAndTileArrangeTheWindows) {
  Open(MakeFile(m_dir, "a.bmp", Bmp24(4, 4)));
  Open(MakeFile(m_dir, "b.bmp", Bmp24(4, 4)));
  QMdiArea* area = Frame().GetMdiArea();
  // A fixed size makes the geometry below independent of the size the main window happened to
  // start with.
  area->resize(800, 600);
  EXPECT_TRUE(ClickMenu(ID_WINDOW_TILE_HORZ));
  // In creation order index 0 is a.bmp, whichever window is active or on top.
  const auto windows = area->subWindowList(QMdiArea::CreationOrder);
  ASSERT_EQ(windows.size(), 2);
  EXPECT_FALSE(windows[0]->geometry().intersects(windows[1]->geometry()));
  // One above the other, each the full width.
  const QSize client = area->viewport()->size();
  // The sizes come from the viewport, the space the children really have. Each of the two windows
  // takes its full width and half its height, so the second begins at height / 2.
  EXPECT_EQ(windows[0]->geometry(), QRect(0, 0, client.width(), client.height() / 2));
  EXPECT_EQ(windows[1]->geometry().top(), client.height() / 2);
  EXPECT_EQ(windows[1]->geometry().width(), client.width());
  EXPECT_TRUE(ClickMenu(ID_WINDOW_CASCADE));
  EXPECT_TRUE(windows[0]->geometry().intersects(windows[1]->geometry()));
  // Overlapping alone would also be true of two windows exactly on top of each other; the corners
  // must differ as well.
  EXPECT_NE(windows[0]->geometry().topLeft(), windows[1]->geometry().topLeft());
  EXPECT_TRUE(ClickMenu(ID_WINDOW_ARRANGE));
}

TEST_F(WindowsTest, CascadeKeepsTheWindowsLargeAndStepsThemDownToTheActiveOne) {
  Open(MakeFile(m_dir, "a.bmp", Bmp24(4, 4)));
  Open(MakeFile(m_dir, "b.bmp", Bmp24(4, 4)));
  CMDIChildWnd* third = Open(MakeFile(m_dir, "c.bmp", Bmp24(4, 4)));
  QMdiArea* area = Frame().GetMdiArea();
  area->resize(800, 600);
  // Tiling first makes the windows small and the next line maximises one, so the sizes checked
  // below can only come from the cascade.
  EXPECT_TRUE(ClickMenu(ID_WINDOW_TILE_HORZ));
  third->GetSubWindow()->showMaximized();
  EXPECT_TRUE(ClickMenu(ID_WINDOW_CASCADE));
  const QSize client = area->viewport()->size();
  // Stacking order runs from the bottom to the top, so the last entry is the window in front,
  // which has to be the active one.
  const auto windows = area->subWindowList(QMdiArea::StackingOrder);
  ASSERT_EQ(windows.size(), 3);
  EXPECT_EQ(windows.back(), third->GetSubWindow());
  EXPECT_FALSE(third->GetSubWindow()->isMaximized());
  // Each window takes three quarters of the viewport in both directions: with a viewport 800 wide
  // that is 600. The steps need only go to the right and be equal across and down.
  for (int i = 0; i < 3; ++i) {
    // Each window as large as a new window (small images do not shrink them), one step further.
    EXPECT_EQ(windows[i]->size(), QSize(client.width() * 3 / 4, client.height() * 3 / 4)) << i;
    if (i > 0) {
      EXPECT_GT(windows[i]->x(), windows[i - 1]->x());
      EXPECT_EQ(windows[i]->x() - windows[i - 1]->x(), windows[i]->y() - windows[i - 1]->y());
    }
  }
  EXPECT_EQ(windows[0]->pos(), QPoint(0, 0));
}

// A maximised window would cover the others and keep its size, so tiling has to restore it before
// placing it. The active document, and with it the main title, stays the same.
TEST_F(WindowsTest, TileRestoresAMaximisedWindowFirst) {
  Open(MakeFile(m_dir, "a.bmp", Bmp24(4, 4)));
  CMDIChildWnd* second = Open(MakeFile(m_dir, "b.bmp", Bmp24(4, 4)));
  QMdiArea* area = Frame().GetMdiArea();
  area->resize(800, 600);
  second->GetSubWindow()->showMaximized();
  EXPECT_TRUE(ClickMenu(ID_WINDOW_TILE_HORZ));
  const QSize client = area->viewport()->size();
  EXPECT_FALSE(second->GetSubWindow()->isMaximized());
  const auto windows = area->subWindowList(QMdiArea::CreationOrder);
  ASSERT_EQ(windows.size(), 2);
  EXPECT_EQ(windows[0]->geometry(), QRect(0, 0, client.width(), client.height() / 2));
  EXPECT_EQ(windows[1]->geometry().top(), client.height() / 2);
  EXPECT_EQ(FromQtText(Frame().GetWidget()->windowTitle()), "Lumatra - b.bmp");
}

TEST_F(WindowsTest, ChildWindowMenuClosesOnCtrlF4AndGoesToTheNextOnCtrlF6) {
  CMDIChildWnd* first = Open(MakeFile(m_dir, "a.bmp", Bmp24(4, 4)));
  CMDIChildWnd* second = Open(MakeFile(m_dir, "b.bmp", Bmp24(4, 4)));
  Frame().GetWidget()->show();
  QMenu* systemMenu = second->GetSubWindow()->systemMenu();
  ASSERT_NE(systemMenu, nullptr);
  std::vector<std::string> names;
  for (QAction* action : systemMenu->actions()) {
    if (!action->isVisible()) continue;
    QString name = action->isSeparator() ? QStringLiteral("-") : action->text();
    // Mnemonic marks are taken out and the shortcut is put behind a tab, so the list can be
    // compared as plain text without depending on where a mark sits.
    name.remove('&');
    if (!action->shortcut().isEmpty()) name += '\t' + action->shortcut().toString();
    names.push_back(FromQtText(name));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Restore", "Move", "Size", "Minimize", "Maximize", "-", "Close\tCtrl+F4",
                                             "-", "Next\tCtrl+F6"}));
  // Next's prompt, then Next itself.
  QAction* next = systemMenu->actions().back();
  // The signal is sent by hand because the menu is not open; the status bar reacts to it as it
  // would to the pointer.
  emit systemMenu->hovered(next);
  EXPECT_EQ(PaneText(0), "切换到下一个文档窗口");
  next->trigger();
  // The second window was the last in the row, so Next goes round to the first.
  EXPECT_EQ(Frame().MDIGetActive(), first);
  // The keys, in the active child's view.
  QApplication::setActiveWindow(Frame().GetWidget());
  // The key is sent to the widget inside the child, where it would arrive in use, which checks
  // that the shortcut works from there and not just from the menu.
  QTest::keyClick(first->GetActiveView()->GetWidget(), Qt::Key_F6, Qt::ControlModifier);
  EXPECT_EQ(Frame().MDIGetActive(), second);
  QTest::keyClick(second->GetActiveView()->GetWidget(), Qt::Key_F4, Qt::ControlModifier);
  ProcessDeferred();
  EXPECT_EQ(Frame().GetChildFrames(), std::vector<CMDIChildWnd*>{first});
}

TEST_F(WindowsTest, JppWindowsShowTheDefaultIconOthersTheirOwn) {
  CMDIChildWnd* bmp = Open(MakeFile(m_dir, "a.bmp", Bmp24(4, 4)));
  CMDIChildWnd* jpp = Open(MakeFile(m_dir, "a.jpp", apptest::GreyJpp16()));
  const QImage bmpIcon = bmp->GetSubWindow()->windowIcon().pixmap(32, 32).toImage();
  const QImage ownBmpIcon = LoadIconPixmap(IDR_BMPTYPE, 32).toImage();
  // QImage treats pictures in different formats as unequal, so both sides are brought to the same
  // one before their pixels are compared.
  EXPECT_EQ(bmpIcon.convertToFormat(QImage::Format_ARGB32), ownBmpIcon.convertToFormat(QImage::Format_ARGB32));
  const QImage jppIcon = jpp->GetSubWindow()->windowIcon().pixmap(32, 32).toImage();
  EXPECT_FALSE(jppIcon.isNull());
  // Id 133 has no icon registered. The JPP window must show some icon all the same, but not the
  // program's own.
  EXPECT_NE(jppIcon.convertToFormat(QImage::Format_ARGB32),
            LoadIconPixmap(IDR_MAINFRAME, 32).toImage().convertToFormat(QImage::Format_ARGB32));
}

// --- Toolbar ---

class ToolbarTest : public apptest::ShellTest {};

TEST_F(ToolbarTest, ButtonsInOrderAndDisabledWithoutADocument) {
  CToolBar& bar = Frame().m_wndToolBar;
  ASSERT_EQ(bar.GetCount(), 8);
  // Separators have positions too, so there are eight entries but only six buttons with images.
  const UINT order[] = {ID_FILE_OPEN,    ID_FILE_CLOSE, ID_SEPARATOR, ID_OPTION,
                        ID_FILE_SAVE_AS, ID_SEPARATOR,  ID_APP_ABOUT, ID_HELP_USING};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bar.GetItemID(i), order[i]) << i;
  EXPECT_EQ(bar.GetToolBarCtrl()->iconSize(), QSize(16, 15));
  EXPECT_EQ(bar.GetToolBarCtrl()->allowedAreas(), Qt::AllToolBarAreas);
  auto* window = static_cast<QMainWindow*>(Frame().GetWidget());
  EXPECT_EQ(window->toolBarArea(bar.GetToolBarCtrl()), Qt::TopToolBarArea);

  // Reads the state of the action behind a button. Close and Save as need a document; Open,
  // Option, About and Usage work without one.
  const auto enabled = [&bar](UINT id) { return bar.ButtonAction(id)->isEnabled(); };
  EXPECT_TRUE(enabled(ID_FILE_OPEN));
  EXPECT_FALSE(enabled(ID_FILE_CLOSE));
  EXPECT_TRUE(enabled(ID_OPTION));
  EXPECT_FALSE(enabled(ID_FILE_SAVE_AS));
  EXPECT_TRUE(enabled(ID_APP_ABOUT));
  EXPECT_TRUE(enabled(ID_HELP_USING));

  Open(MakeFile(m_dir, "a.bmp", Bmp24(4, 4)));
  EXPECT_TRUE(enabled(ID_FILE_CLOSE));
  EXPECT_TRUE(enabled(ID_FILE_SAVE_AS));
  Frame().OnCommand(ID_FILE_CLOSE);
  // The buttons may go grey only once the document is really gone, and that happens in the
  // deferred work.
  ProcessDeferred();
  EXPECT_FALSE(enabled(ID_FILE_CLOSE));
  EXPECT_FALSE(enabled(ID_FILE_SAVE_AS));
}

TEST_F(ToolbarTest, OnlySaveAsHasATooltip) {
  CToolBar& bar = Frame().m_wndToolBar;
  // The tooltip is the part of the string after the line break. The strings of Option and Usage
  // have no such part, and Open, Close and About have no string at all.
  EXPECT_EQ(FromQtText(bar.ToolTipText(ID_FILE_SAVE_AS)), "另存为");
  for (UINT id : {ID_FILE_OPEN, ID_FILE_CLOSE, ID_OPTION, ID_APP_ABOUT, ID_HELP_USING}) {
    EXPECT_TRUE(bar.ToolTipText(id).isEmpty()) << id;
  }
}

TEST_F(ToolbarTest, RightClickOffersNoMenuThatHidesTheToolbar) {
  auto* window = static_cast<QMainWindow*>(Frame().GetWidget());
  // Left to itself, QMainWindow offers a menu for showing and hiding its toolbars on a right
  // click; null means there is none.
  EXPECT_EQ(window->createPopupMenu(), nullptr);
}

TEST_F(ToolbarTest, AboutButtonOpensAbout) {
  // The variable starts at 0, which is no dialog's id, so a dialog that never opened fails the
  // check at the end.
  UINT shown = 0;
  m_host.ExpectDialog([&shown](CDialog& dialog) {
    shown = dialog.GetTemplateId();
    dialog.PressEnter();
    return dialog.GetModalResult();
  });
  Frame().m_wndToolBar.ButtonAction(ID_APP_ABOUT)->trigger();
  EXPECT_EQ(shown, IDD_ABOUTBOX);
}

// --- Status bar ---

class StatusTest : public apptest::ShellTest {};

TEST_F(StatusTest, FourPanesAndTheLockIndicators) {
  CStatusBar& bar = Frame().m_wndStatusBar;
  ASSERT_EQ(bar.GetCount(), 4);
  EXPECT_EQ(bar.GetItemID(0), ID_SEPARATOR);
  EXPECT_EQ(bar.GetItemID(1), ID_INDICATOR_CAPS);
  EXPECT_EQ(bar.GetItemID(2), ID_INDICATOR_NUM);
  EXPECT_EQ(bar.GetItemID(3), ID_INDICATOR_SCRL);
  EXPECT_EQ(PaneText(1), "");
  EXPECT_EQ(PaneText(2), "");
  EXPECT_EQ(PaneText(3), "");
  // The lock state is set by the test and not read from the keyboard, so the result does not
  // depend on the machine. The three values stand for panes 1 to 3: caps, num and scroll.
  SetKeyLockStateForTesting(KeyLockState{true, false, true});
  bar.UpdateIndicators();
  EXPECT_EQ(PaneText(1), "大写");
  EXPECT_EQ(PaneText(2), "");
  EXPECT_EQ(PaneText(3), "滚动");
  // The opposite state shows that a pane is also cleared again, not merely filled.
  SetKeyLockStateForTesting(KeyLockState{false, true, false});
  bar.UpdateIndicators();
  EXPECT_EQ(PaneText(1), "");
  EXPECT_EQ(PaneText(2), "数字");
  EXPECT_EQ(PaneText(3), "");
}

TEST_F(StatusTest, MenuPromptsAndIdleText) {
  Open(MakeFile(m_dir, "a.bmp", Bmp24(4, 4)));
  QMenu* file = Frame().FindMenu("File(&F)");
  QMenu* windows = Frame().FindMenu("Windows(&W)");
  ASSERT_NE(file, nullptr);
  ASSERT_NE(windows, nullptr);
  // Finds the item by the command number stored on its action, as the text may vary, and skips
  // hidden ones. "(no item)" differs from the empty string, so a missing item cannot pass for one
  // without a prompt.
  const auto hover = [this](QMenu* menu, UINT id) {
    for (QAction* action : menu->actions()) {
      if (action->property("lumatraCommand").toUInt() == id && action->isVisible()) {
        emit menu->hovered(action);
        return PaneText(0);
      }
    }
    return std::string("(no item)");
  };
  // The prompt ends at the line break; the tooltip behind it must not appear in the pane.
  EXPECT_EQ(hover(file, ID_FILE_SAVE_AS), "将活动文档以一个新文件名保存");
  EXPECT_EQ(hover(file, ID_OPTION), "Option");
  // Open has no string, so the pane is emptied and does not keep the prompt of the item before.
  EXPECT_EQ(hover(file, ID_FILE_OPEN), "");
  EXPECT_EQ(hover(file, ID_FILE_MRU_FILE1), "打开该文档");
  EXPECT_EQ(hover(file, ID_APP_EXIT), "");
  EXPECT_EQ(hover(windows, ID_WINDOW_NEW), "为活动文档打开另一个窗口");
  EXPECT_EQ(hover(windows, ID_WINDOW_ARRANGE), "将图标排列在窗口底部");
  EXPECT_EQ(hover(windows, ID_WINDOW_CASCADE), "排列窗口成相互重叠");
  EXPECT_EQ(hover(windows, ID_WINDOW_TILE_HORZ), "排列窗口成互不重叠");
  // Closing the menu has to bring the idle text back; otherwise the last prompt would stay.
  emit file->aboutToHide();
  EXPECT_EQ(PaneText(0), "就绪");
  QMenu* help = Frame().FindMenu("Help(&H)");
  EXPECT_EQ(hover(help, ID_HELP_USING), "Usage");
  EXPECT_EQ(hover(help, ID_APP_ABOUT), "");
}

// Unlike the test above, this one opens the menu and moves the mouse, as a disabled item and a
// separator have to be reached the way a user reaches them.
TEST_F(StatusTest, GrayedItemShowsItsPromptSeparatorsAndTheOpenedPopupNone) {
  Frame().GetWidget()->show();
  QMenu* file = Frame().FindMenu("File(&F)");
  ASSERT_NE(file, nullptr);
  file->popup(QPoint(0, 0));
  const std::vector<QAction*> placeholder = Frame().CommandActions(ID_FILE_MRU_FILE1);
  ASSERT_EQ(placeholder.size(), 1u);
  // No file has been opened, so the only recent entry is the disabled placeholder. Its prompt must
  // appear although it cannot be chosen.
  ASSERT_FALSE(placeholder[0]->isEnabled());
  // The menu opened: nothing highlighted yet, no prompt.
  EXPECT_EQ(PaneText(0), "");
  QTest::mouseMove(file, file->actionGeometry(placeholder[0]).center());
  EXPECT_EQ(PaneText(0), "打开该文档");
  const QList<QAction*> items = file->actions();
  const auto separator = std::find_if(items.begin(), items.end(), [](QAction* a) { return a->isSeparator(); });
  ASSERT_NE(separator, items.end());
  // Coming from an item with a prompt, the separator must clear the pane, not leave the old text
  // there.
  QTest::mouseMove(file, file->actionGeometry(*separator).center());
  EXPECT_EQ(PaneText(0), "");
  QTest::keyClick(file, Qt::Key_Escape);
  EXPECT_FALSE(file->isVisible());
  EXPECT_EQ(PaneText(0), "就绪");
  // Opened and hidden by code this time, without a key or a click: the idle text has to return by
  // this way too.
  file->popup(QPoint(0, 0));
  file->hide();
  EXPECT_EQ(PaneText(0), "就绪");
}

TEST_F(StatusTest, WindowListEntriesShareTheActivatePrompt) {
  Open(MakeFile(m_dir, "a.bmp", Bmp24(4, 4)));
  Open(MakeFile(m_dir, "b.bmp", Bmp24(4, 4)));
  QMenu* windows = Frame().FindMenu("Windows(&W)");
  ASSERT_NE(windows, nullptr);
  Frame().UpdateCommandUI();
  const QList<QAction*> actions = windows->actions();
  ASSERT_EQ(FromQtText(actions.back()->text()), "&2 b.bmp");
  // The last two actions are the entries for the two open windows. They are made while running,
  // and both show the same prompt.
  for (QAction* entry : {actions[actions.size() - 2], actions.back()}) {
    emit windows->hovered(entry);
    EXPECT_EQ(PaneText(0), "激活该窗口");
  }
}

TEST_F(StatusTest, ToolbarButtonsShowTheirPromptsWhileHovered) {
  Open(MakeFile(m_dir, "a.bmp", Bmp24(4, 4)));
  QToolBar* bar = Frame().m_wndToolBar.GetToolBarCtrl();
  QWidget* saveAs = bar->widgetForAction(Frame().m_wndToolBar.ButtonAction(ID_FILE_SAVE_AS));
  ASSERT_NE(saveAs, nullptr);
  // The enter and leave events go straight to the button's widget, so the test works without
  // moving a real pointer.
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(saveAs, &enter);
  EXPECT_EQ(PaneText(0), "将活动文档以一个新文件名保存");
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(saveAs, &leave);
  EXPECT_EQ(PaneText(0), "就绪");
}

// --- Commands from the menus ---

class CommandTest : public apptest::ShellTest {};

TEST_F(CommandTest, SaveAsFromTheMenuWritesTheChosenFile) {
  Open(MakeFile(m_dir, "source.bmp", Bmp24(16, 16)));
  const std::string target = m_dir + "/copy.bmp";
  m_host.ExpectFileDialog(target);
  EXPECT_TRUE(ClickMenu(ID_FILE_SAVE_AS));
  // Opening source.bmp went through a file dialog as well, so the one for Save as is the second,
  // at index 1.
  ASSERT_EQ(m_host.FileDialogs().size(), 2u);
  const auto& shown = m_host.FileDialogs()[1];
  EXPECT_FALSE(shown.open);
  EXPECT_EQ(shown.defExt, "bmp");
  EXPECT_EQ(shown.fileName, "tmp");
  EXPECT_EQ(shown.flags, 6u);
  // From BMP to BMP the file must come back byte for byte, header included.
  EXPECT_EQ(testpaths::ReadFile(target), Bmp24(16, 16));
  // The window still shows the file that was opened.
  EXPECT_EQ(Frame().MDIGetActive()->GetActiveDocument()->GetPathName().str(), m_dir + "/source.bmp");
  EXPECT_EQ(Frame().GetChildFrames().size(), 1u);
}

TEST_F(CommandTest, SaveAsJpgAsksForTheQuality) {
  Open(MakeFile(m_dir, "source.bmp", Bmp24(16, 16)));
  const std::string target = m_dir + "/copy.jpg";
  m_host.ExpectFileDialog(target);
  UINT asked = 0;
  m_host.ExpectDialog([&asked](CDialog& dialog) {
    asked = dialog.GetTemplateId();
    dialog.PressEscape();
    return dialog.GetModalResult();
  });
  EXPECT_TRUE(ClickMenu(ID_FILE_SAVE_AS));
  EXPECT_EQ(asked, static_cast<UINT>(IDD_QUALITY));
  // Leaving the quality dialog with Escape does not cancel the saving: the file is written
  // nevertheless.
  EXPECT_TRUE(testpaths::FileExists(target));
}

// The File menu has no Save item, so the command is sent directly. It asks for a file like Save as
// and does not write over the source.
TEST_F(CommandTest, CtrlSSavesAsWell) {
  Open(MakeFile(m_dir, "source.bmp", Bmp24(8, 8)));
  const std::string target = m_dir + "/viaSave.bmp";
  m_host.ExpectFileDialog(target);
  Frame().OnCommand(ID_FILE_SAVE);
  EXPECT_TRUE(testpaths::FileExists(target));
}

TEST_F(CommandTest, OptionFromTheMenuSwitchesTheJpgPath) {
  // Cancel keeps OrvoJpegLib.
  m_host.ExpectDialog([](CDialog& dialog) {
    EXPECT_EQ(dialog.GetTemplateId(), static_cast<UINT>(IDD_OPTION));
    // The dialog shows the choice in force when it opens, so this needs OrvoJpegLib to be selected
    // at the start.
    EXPECT_EQ(dialog.GetButton(IDC_RADIO_ORVO)->GetCheck(), BST_CHECKED);
    dialog.ClickButton(IDC_RADIO_IJG);
    dialog.ClickButton(IDCANCEL);
    return dialog.GetModalResult();
  });
  EXPECT_TRUE(ClickMenu(ID_OPTION));
  // Choosing a button inside the dialog must not touch the global setting; only OK carries it
  // over.
  EXPECT_EQ(g_nJpegLib, JPEGLIB_ORVO);
  // OK with the IJG library takes it.
  m_host.ExpectDialog([](CDialog& dialog) {
    dialog.ClickButton(IDC_RADIO_IJG);
    dialog.ClickButton(IDOK);
    return dialog.GetModalResult();
  });
  EXPECT_TRUE(ClickMenu(ID_OPTION));
  EXPECT_EQ(g_nJpegLib, JPEGLIB_IJG);
}

TEST_F(CommandTest, OptionChoiceDecidesWhoReadsTheNextJpg) {
  REQUIRE_CORPUS();
  const std::string jpg = testpaths::Corpus("jpeg/libjpeg-turbo/testorig.jpg");
  // OrvoJpegLib reports its decoding time.
  Open(jpg);
  // The number of boxes after the first reading is the yardstick: the second reading, by the other
  // library, must not add to it.
  const size_t ownBoxes = m_host.Boxes().size();
  EXPECT_GE(ownBoxes, 1u);
  CScrollView* view = ActiveView(Frame());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetTotalSize(), (CSize{227, 149}));
  // The file has to be closed first. While it is open, opening it again only activates its window,
  // and the newly chosen library would never read it.
  Frame().OnCommand(ID_FILE_CLOSE);
  ProcessDeferred();
  m_host.ExpectDialog([](CDialog& dialog) {
    dialog.ClickButton(IDC_RADIO_IJG);
    dialog.ClickButton(IDOK);
    return dialog.GetModalResult();
  });
  EXPECT_TRUE(ClickMenu(ID_OPTION));
  // The IJG library reads silently.
  Open(jpg);
  EXPECT_EQ(m_host.Boxes().size(), ownBoxes);
  view = ActiveView(Frame());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetTotalSize(), (CSize{227, 149}));
}

TEST_F(CommandTest, AboutAndUsageFromTheEmptyMainWindow) {
  std::vector<UINT> shown;
  std::vector<std::string> captions;
  // The answers are used in the order they were queued, one for each of the two commands below, so
  // About must be clicked first.
  for (int i = 0; i < 2; ++i) {
    m_host.ExpectDialog([&](CDialog& dialog) {
      shown.push_back(dialog.GetTemplateId());
      captions.push_back(dialog.GetText());
      dialog.CloseBox();
      return dialog.GetModalResult();
    });
  }
  EXPECT_TRUE(ClickMenu(ID_APP_ABOUT));
  EXPECT_TRUE(ClickMenu(ID_HELP_USING));
  EXPECT_EQ(shown, (std::vector<UINT>{IDD_ABOUTBOX, IDD_USAGE}));
  EXPECT_EQ(captions, (std::vector<std::string>{"about Lumatra", "Usage"}));
  EXPECT_TRUE(Frame().GetChildFrames().empty());
  EXPECT_TRUE(m_host.Boxes().empty());
}

TEST_F(CommandTest, SaveAsOfANewEmptyDocumentLeavesTheShellRunning) {
  m_host.ExpectDialog([](CDialog& dialog) {
    dialog.ClickButton(IDOK);  // the first template, JPG
    return dialog.GetModalResult();
  });
  Frame().OnCommand(ID_FILE_NEW);
  ASSERT_NE(Frame().MDIGetActive(), nullptr);
  for (const char* name : {"empty.jpg", "empty.jpp", "empty.bmp"}) {
    m_host.ExpectFileDialog(m_dir + "/" + name);
    // Saving as JPG brings up the quality dialog after the file dialog, so a second answer is
    // needed for that name alone.
    if (std::string(name).ends_with(".jpg")) {
      m_host.ExpectDialog([](CDialog& dialog) {
        dialog.PressEnter();
        return dialog.GetModalResult();
      });
    }
    EXPECT_TRUE(ClickMenu(ID_FILE_SAVE_AS)) << name;
  }
  // What counts is that the window survives all three attempts. A new document has no pixels, and
  // for BMP no file may be left behind.
  EXPECT_EQ(Frame().GetChildFrames().size(), 1u);
  EXPECT_FALSE(testpaths::FileExists(m_dir + "/empty.bmp"));
}

TEST_F(CommandTest, ExitClosesDocumentsAndTheMainWindow) {
  Open(MakeFile(m_dir, "a.bmp", Bmp24(4, 4)));
  EXPECT_TRUE(ClickMenu(ID_APP_EXIT));
  // The documents and the window are checked after the deferred work, since Exit closes them the
  // way a user would.
  ProcessDeferred();
  EXPECT_TRUE(m_app->m_pBmpTemplate->GetDocuments().empty());
  EXPECT_FALSE(Frame().GetWidget()->isVisible());
}

// --- Recent files ---

class RecentFilesTest : public apptest::ShellTest {};

TEST_F(RecentFilesTest, KeepsTheFourNewestInTheProfile) {
  std::vector<std::string> paths;
  for (const char* name : {"1.bmp", "2.bmp", "3.bmp", "4.bmp", "5.bmp"}) {
    paths.push_back(MakeFile(m_dir, name, Bmp24(2, 2)));
    Open(paths.back());
  }
  CRecentFileList& list = *m_app->GetRecentFileList();
  ASSERT_EQ(list.GetCount(), 4);
  // The newest comes first: entry 0 is paths[4], which is 5.bmp, and entry 3 is paths[1], which is
  // 2.bmp. 1.bmp has dropped out.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list[i], paths[static_cast<size_t>(4 - i)]);

  // The profile is the INI file under the scratch configuration folder, not the user's.
  const QString profilePath = m_app->GetProfilePath();
  // Guards the user's own settings: if the path lay elsewhere, the tests would be writing into a
  // real profile.
  EXPECT_TRUE(profilePath.startsWith(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))));
  EXPECT_TRUE(profilePath.endsWith("Local AppWizard-Generated Applications/Lumatra.ini")) << FromQtText(profilePath);
  QSettings profile(profilePath, QSettings::IniFormat);
  // The keys in the file count from 1 and the list from 0, so File1 is entry 0 and File4 entry 3.
  EXPECT_EQ(FromQtPath(profile.value("Recent File List/File1").toString()), paths[4]);
  EXPECT_EQ(FromQtPath(profile.value("Recent File List/File4").toString()), paths[1]);
  EXPECT_FALSE(profile.contains("Recent File List/File5"));

  // The File menu shows them in place of its placeholder.
  Frame().UpdateCommandUI();
  const std::vector<std::string> items = ItemTexts(Frame().FindMenu("File(&F)"));
  EXPECT_EQ(items, (std::vector<std::string>{"Open(&O)...\tCtrl+O", "Close(&C)", "Save as(&A)...", "-", "Option(&P)",
                                             "-", "&1 " + paths[4], "&2 " + paths[3], "&3 " + paths[2],
                                             "&4 " + paths[1], "-", "Exit(&X)"}));

  // A fresh start reads the same list back.
  m_app.reset();
  ProcessDeferred();
  // The old application was released beforehand. Assigning alone would build the new one while the
  // old one still lived, and the two would overlap.
  m_app = std::make_unique<CLumatraApp>();
  ASSERT_TRUE(m_app->InitInstance());
  ASSERT_EQ(m_app->GetRecentFileList()->GetCount(), 4);
  EXPECT_EQ((*m_app->GetRecentFileList())[0], paths[4]);
  EXPECT_EQ((*m_app->GetRecentFileList())[3], paths[1]);
}

TEST_F(RecentFilesTest, AnEntryOpensItsFileAndMovesToTheTop) {
  const std::string a = MakeFile(m_dir, "a.bmp", Bmp24(2, 2));
  const std::string b = MakeFile(m_dir, "b.jpp", apptest::GreyJpp16());
  Open(a);
  Open(b);
  // Each command closes the active document, b.jpp first and then a.bmp, so two are needed. The
  // list of recent files stays as it was: b, then a.
  Frame().OnCommand(ID_FILE_CLOSE);
  Frame().OnCommand(ID_FILE_CLOSE);
  ProcessDeferred();
  ASSERT_TRUE(Frame().GetChildFrames().empty());
  EXPECT_EQ(Frame().GetMenuResourceId(), IDR_MAINFRAME);
  // Entry 2 is a.bmp.
  EXPECT_TRUE(ClickMenu(ID_FILE_MRU_FILE1 + 1));
  CMDIChildWnd* child = Frame().MDIGetActive();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetDocTemplate(), m_app->m_pBmpTemplate);
  // The entry that was used moves up and the other goes down; it is not added a second time.
  EXPECT_EQ((*m_app->GetRecentFileList())[0], a);
  EXPECT_EQ((*m_app->GetRecentFileList())[1], b);
}

TEST_F(RecentFilesTest, AmpersandsInNamesAreShownNotTakenAsMnemonics) {
  const std::string path = MakeFile(m_dir, "a&b.bmp", Bmp24(2, 2));
  Open(path);
  Frame().UpdateCommandUI();
  const std::vector<QAction*> entries = Frame().CommandActions(ID_FILE_MRU_FILE1);
  ASSERT_EQ(entries.size(), 1u);
  const std::string text = FromQtText(entries[0]->text());
  EXPECT_TRUE(text.starts_with("&1 ")) << text;
  // Qt shows a doubled ampersand as a single one, so a&b.bmp must be stored as a&&b.bmp. Only the
  // ends of the text are compared, as the folder between them may be shortened.
  EXPECT_TRUE(text.ends_with("/a&&b.bmp")) << text;
}

TEST_F(RecentFilesTest, EmptyListShowsTheGrayedPlaceholder) {
  Frame().UpdateCommandUI();
  const std::vector<QAction*> placeholder = Frame().CommandActions(ID_FILE_MRU_FILE1);
  ASSERT_EQ(placeholder.size(), 1u);
  EXPECT_EQ(FromQtText(placeholder[0]->text()), "Recent Files");
  EXPECT_FALSE(placeholder[0]->isEnabled());
}

TEST(RecentFileListTest, DisplayNamesEscapeNothingButShortenLongPaths) {
  // The list is used on its own, without an application. It holds at most 4 files, and its names
  // are shown with at most 30 characters.
  CRecentFileList list(0, "Recent File List", "File%d", 4, 30);
  list.Add("/a/very/long/folder/name/that/goes/on/picture.bmp");
  list.Add("/short/x.bmp");
  list.Add("/short/x.bmp");
  // Adding the same path twice leaves one entry, so three calls make two. The newest stands first,
  // which makes the long path entry 1.
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(FromQtText(list.GetDisplayName(0)), "/short/x.bmp");
  // The long path has 49 characters and must fit into 30. The file name, its last 11, stays whole
  // and the dots replace folders; the short path of 12 characters is shown unchanged.
  const std::string shortened = FromQtText(list.GetDisplayName(1));
  EXPECT_LE(shortened.size(), 30u);
  EXPECT_EQ(shortened.substr(shortened.size() - 11), "picture.bmp");
  EXPECT_NE(shortened.find("..."), std::string::npos);
}

TEST_F(StatusTest, ChildWindowMenuCommandsHaveTheirPrompts) {
  CMDIChildWnd* child = Open(MakeFile(m_dir, "a.bmp", Bmp24(4, 4)));
  QMenu* systemMenu = child->GetSubWindow()->systemMenu();
  ASSERT_NE(systemMenu, nullptr);
  std::map<std::string, std::string> prompts;
  for (QAction* action : systemMenu->actions()) {
    if (action->isSeparator()) continue;
    emit systemMenu->hovered(action);
    QString name = action->text();
    name.remove('&');
    // The text may carry a shortcut after a tab; section keeps what comes before it, so the map
    // can be asked for plain names.
    prompts[FromQtText(name.section('\t', 0, 0))] = PaneText(0);
  }
  // Asking the map for a name it lacks gives an empty string, so a missing item fails here like a
  // missing prompt.
  EXPECT_EQ(prompts["Close"], "关闭活动的窗口并提示保存所有文档");
  EXPECT_EQ(prompts["Minimize"], "将窗口缩小成图标");
  EXPECT_EQ(prompts["Restore"], "把窗口恢复到正常大小");
  emit systemMenu->aboutToHide();
  EXPECT_EQ(PaneText(0), "就绪");
}
