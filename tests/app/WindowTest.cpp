// The window during long work and with large pictures: the busy cursor while a file opens or
// saves (after the dialogs have gone, never over a box), files opened at start as Open opens
// them, scroll bars in the MDI area and scroll thumbs sized from the part in sight.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>

#include "AppTestSupport.h"
#include "common/TestPaths.h"
#include "platform/File.h"
#include "platform/qt/BusyCommand.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/QtHost.h"
#include "platform/qt/QtText.h"
#include "platform/qt/View.h"
#include "platform/qt/WaitCursorHost.h"
#include "platform/qt/WinApp.h"

using apptest::Bmp24;
using apptest::MakeFile;

namespace {

bool BusyCursorShown() {
  const QCursor* cursor = QApplication::overrideCursor();
  return cursor && cursor->shape() == Qt::WaitCursor;
}

// Whether any dialog or box is on the screen.
bool DialogVisible() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && qobject_cast<QDialog*>(widget)) return true;
  }
  return false;
}

// What the screen showed whenever the file layer opened or wrote a file: the test's seam into
// the middle of a load or a save.
class ScreenProbe : public FileFaultInjector {
 public:
  struct Sight {
    std::string path;
    bool busy;
    bool dialog;
  };
  int BeforeOpen(const std::string& path, UINT /*flags*/) override {
    sights.push_back({path, BusyCursorShown(), DialogVisible()});
    return 0;
  }
  int BeforeWrite(const std::string& path, std::uint64_t /*offset*/, std::size_t /*count*/) override {
    sights.push_back({path, BusyCursorShown(), DialogVisible()});
    return 0;
  }
  std::vector<Sight> sights;
};

// Once a modal window that `match` accepts is up, `act` on it (retrying while it is not yet).
void WhenModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act, int tries = 200) {
  QTimer::singleShot(10, [match, act, tries] {
    QWidget* window = QApplication::activeModalWidget();
    if (!window || !match(window)) {
      if (tries > 0) WhenModal(match, act, tries - 1);
      return;
    }
    act(window);
  });
}

class WindowTest : public apptest::ShellTest {
 protected:
  CScrollView* ActiveView() {
    CMDIChildWnd* child = Frame().MDIGetActive();
    return child ? dynamic_cast<CScrollView*>(child->GetActiveView()) : nullptr;
  }
};

}  // namespace

// The real dialogs: the save dialog, the quality dialog and the report box each show the normal
// cursor; the JPG is written after the box (as the writer reports first) with every dialog gone
// and the busy cursor up; afterwards the cursor is normal again.
TEST_F(WindowTest, SaveShowsTheBusyCursorOnceTheDialogsHaveGone) {
  Open(MakeFile(m_dir, "source.bmp", Bmp24(64, 48)));
  CQtHost qtHost;
  CWaitCursorHost host(qtHost);
  ScopedHost installed(host);
  ScreenProbe probe;
  ScopedFileFaultInjector seam(probe);
  const std::string target = m_dir + "/copy.jpg";
  std::vector<bool> busyInDialogs;

  WhenModal([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
            [&](QWidget* window) {
              busyInDialogs.push_back(BusyCursorShown());
              auto* name = window->findChild<QLineEdit*>("fileNameEdit");
              ASSERT_NE(name, nullptr);
              name->setText(QtPath(target));
              QTest::keyClick(name, Qt::Key_Return);
              // The quality dialog, then the report box.
              WhenModal([](QWidget* w) { return w->windowTitle().startsWith("Set quality"); },
                        [&](QWidget* quality) {
                          busyInDialogs.push_back(BusyCursorShown());
                          QTest::keyClick(quality, Qt::Key_Return);
                          WhenModal([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
                                    [&](QWidget* box) {
                                      busyInDialogs.push_back(BusyCursorShown());
                                      QTest::keyClick(box, Qt::Key_Return);
                                    });
                        });
            });
  Frame().OnCommand(ID_FILE_SAVE_AS);

  EXPECT_EQ(busyInDialogs, (std::vector<bool>{false, false, false}));
  ASSERT_TRUE(testpaths::FileExists(target));
  bool wrote = false;
  for (const ScreenProbe::Sight& sight : probe.sights) {
    if (sight.path != target) continue;
    wrote = true;
    EXPECT_TRUE(sight.busy);
    EXPECT_FALSE(sight.dialog);
  }
  EXPECT_TRUE(wrote);
  EXPECT_FALSE(BusyCursorShown());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// An open from the recent-file list (no dialog before it) is busy too, and only while it reads.
TEST_F(WindowTest, OpeningFromTheRecentListShowsTheBusyCursor) {
  const std::string path = MakeFile(m_dir, "recent.bmp", Bmp24(8, 8));
  Open(path);
  Frame().MDIGetActive()->OnClose();
  apptest::ProcessDeferred();
  CWaitCursorHost host(m_host);
  ScopedHost installed(host);
  ScreenProbe probe;
  ScopedFileFaultInjector seam(probe);
  Frame().OnCommand(ID_FILE_MRU_FILE1);
  ASSERT_NE(Frame().MDIGetActive(), nullptr);
  ASSERT_FALSE(probe.sights.empty());
  for (const ScreenProbe::Sight& sight : probe.sights) EXPECT_TRUE(sight.busy) << sight.path;
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowTest, StartupFilesOpenAsOpenDoesAndAnOpenFileIsOnlyActivated) {
  const std::string first = MakeFile(m_dir, "first.bmp", Bmp24(8, 8));
  const std::string second = MakeFile(m_dir, "second.JPG", "not a jpeg");
  m_app->m_startupFiles = {first, second, m_dir + "/missing.bmp", first};
  m_host.ClearBoxes();
  m_app->OpenStartupFiles();
  EXPECT_TRUE(m_app->m_startupFiles.empty());
  // Two documents, by their extensions; the second naming of the first brought it to the front.
  ASSERT_EQ(Frame().GetChildFrames().size(), 2u);
  EXPECT_EQ(Frame().MDIGetActive()->GetActiveDocument()->GetPathName().str(), first);
  EXPECT_EQ(Frame().GetMenuResourceId(), 129u);
  CRecentFileList* recent = m_app->GetRecentFileList();
  ASSERT_EQ(recent->GetCount(), 2);
  EXPECT_EQ((*recent)[0], second);
  EXPECT_EQ((*recent)[1], first);
  // The JPG document reported its broken file as an open from the dialog would.
  EXPECT_FALSE(m_host.Boxes().empty());
}

// The MDI area offers scroll bars once a child window sticks out of it, and none before.
TEST_F(WindowTest, MdiAreaScrollsToAChildWindowThatSticksOut) {
  Open(MakeFile(m_dir, "image.bmp", Bmp24(32, 32)));
  QMdiArea* area = Frame().GetMdiArea();
  QMdiSubWindow* window = Frame().MDIGetActive()->GetSubWindow();
  QApplication::processEvents();
  EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
  window->move(area->viewport()->width() - 40, area->viewport()->height() - 30);
  QApplication::processEvents();
  EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
  EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(area->verticalScrollBar()->isVisible());
}

// A thumb is as long as the part of the picture in sight (page step = visible size); a click
// beside it still scrolls by the view's page size, half the picture.
TEST_F(WindowTest, ThumbsShowThePartInSightAndAPageIsHalfThePicture) {
  Open(MakeFile(m_dir, "large.bmp", Bmp24(2000, 1500)));
  CScrollView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  auto* widget = static_cast<QAbstractScrollArea*>(view->GetWidget());
  QApplication::processEvents();
  const QSize visible = widget->viewport()->size();
  ASSERT_LT(visible.width(), 1000);
  ASSERT_LT(visible.height(), 500);
  QScrollBar* horizontal = widget->horizontalScrollBar();
  QScrollBar* vertical = widget->verticalScrollBar();
  EXPECT_EQ(horizontal->pageStep(), visible.width());
  EXPECT_EQ(vertical->pageStep(), visible.height());
  EXPECT_EQ(horizontal->maximum(), 2000 - visible.width());
  EXPECT_EQ(vertical->maximum(), 1500 - visible.height());

  horizontal->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(horizontal->value(), 1000);
  vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(vertical->value(), std::min(750, vertical->maximum()));
  horizontal->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(horizontal->value(), 0);
  EXPECT_EQ(view->GetScrollPosition().y, vertical->value());
}
