// The Qt host on screen (offscreen platform): dialogs built from their templates in dialog units
// with the template's font, their controls in step with the dialog's models, message boxes and
// the file dialog with its filters, default extension and overwrite prompt.
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <functional>

#include "AppTestSupport.h"
#include "app/AboutDlg.h"
#include "common/TestPaths.h"
#include "dialogs/OptionDlg.h"
#include "dialogs/QualityDlg.h"
#include "dialogs/RatioDlg.h"
#include "image/Documents.h"
#include "platform/FileDialog.h"
#include "platform/qt/DialogFont.h"
#include "platform/qt/QtFileDialog.h"
#include "platform/qt/QtHost.h"
#include "platform/qt/QtText.h"
#include "res/Resources.h"
#include "res/dialogs/DialogIds.h"
#include "res/dialogs/SettingsDialogs.h"

namespace {

// Runs `show` (which opens something modal) and, once the modal window is up, `act` on it.
template <class Window>
void WhenShown(const std::function<void(Window*)>& act, int depth = 1) {
  // Call this before the modal call: the zero timer fires inside the modal window's own event
  // loop, while DoModal is still blocking the test. The lambda copies `act`, since WhenShown has
  // returned by then. Locals that `act` captures by reference stay alive because the test waits in
  // DoModal. `act` has to close the window, or DoModal does not return.
  QTimer::singleShot(0, [act, depth] {
    auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
    // The cast also gives null when a modal window of another type is in front, such as the file
    // dialog while a message box is awaited. Both cases are tried again from a new timer, 50
    // attempts in all.
    if (!window && depth < 50) {
      WhenShown<Window>(act, depth + 1);
      return;
    }
    ASSERT_NE(window, nullptr) << "no modal window appeared";
    act(window);
  });
}

// Finds a control by its object name, so id 7 is looked up as "control7". The result is null if
// there is none, and a cast to the wrong widget class gives null too, which is why the tests
// assert before use.
QWidget* Control(QDialog* dialog, int id) { return dialog->findChild<QWidget*>(QStringLiteral("control%1").arg(id)); }

class QtHostTest : public ::testing::Test {
 protected:
  // Has to be declared before m_scoped, which is built from it. Members are destroyed in reverse
  // order, so m_scoped goes first.
  CQtHost m_host;
  ScopedHost m_scoped{m_host};
};

}  // namespace

TEST_F(QtHostTest, TemplateFontsShowChinese) {
  const QFont font = qthost::TemplateFont(res::AboutDialogTemplate());
  // The family is checked just where this font is installed. The size and glyph checks below hold
  // for whichever font was chosen.
  if (QFontDatabase::families().contains("WenQuanYi Micro Hei")) {
    EXPECT_EQ(font.family(), "WenQuanYi Micro Hei");
  }
  EXPECT_EQ(font.pixelSize(), 12);  // 9 points at 96 dots per inch
  EXPECT_EQ(qthost::TemplateFont(res::UsageDialogTemplate()).pixelSize(), 13);
  EXPECT_TRUE(QFontMetrics(font).inFont(QChar(0x5C31)));  // 就
}

TEST_F(QtHostTest, OptionDialogOnScreen) {
  COptionDlg dialog;
  // 1 stands for the second radio button and 0 for the first, so the dialog must open with the
  // ORVO button checked.
  dialog.m_nJpegLib = 1;
  const DialogTemplate& layout = OptionDialogTemplate();
  // The expected sizes are worked out from the template's own font, as dialog units scale with it.
  // Fixed pixel numbers would break on a machine with other fonts.
  const qthost::DialogUnits units = qthost::DialogBaseUnits(qthost::TemplateFont(layout));
  WhenShown<QDialog>([&](QDialog* window) {
    EXPECT_EQ(window->windowTitle(), "Option");
    EXPECT_EQ(window->size(), QSize(units.ToPixelsX(188), units.ToPixelsY(67)));
    auto* ok = qobject_cast<QPushButton*>(Control(window, IDOK));
    auto* ijg = qobject_cast<QRadioButton*>(Control(window, IDC_RADIO_IJG));
    auto* orvo = qobject_cast<QRadioButton*>(Control(window, IDC_RADIO_ORVO));
    ASSERT_TRUE(ok && ijg && orvo);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->geometry(),
              QRect(units.ToPixelsX(130), units.ToPixelsY(17), units.ToPixelsX(30), units.ToPixelsY(11)));
    EXPECT_EQ(ijg->text(), "Use IJG jpeg lib");
    EXPECT_FALSE(ijg->isChecked());
    EXPECT_TRUE(orvo->isChecked());
    ASSERT_NE(window->findChild<QGroupBox*>(), nullptr);
    EXPECT_EQ(window->findChild<QGroupBox*>()->title(), "Choose lib for jpeg");
    QTest::mouseClick(ijg, Qt::LeftButton);
    EXPECT_TRUE(ijg->isChecked());
    EXPECT_FALSE(orvo->isChecked());
    // The dialog's own button model must follow the click at once, not just when OK is pressed.
    EXPECT_EQ(dialog.GetButton(IDC_RADIO_IJG)->GetCheck(), BST_CHECKED);
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // OK carries the checked button back into the member: the preset 1 has become 0.
  EXPECT_EQ(dialog.m_nJpegLib, 0);
}

TEST_F(QtHostTest, OptionArrowKeysGoRoundTheRadioGroupAndCheck) {
  COptionDlg dialog;
  dialog.m_nJpegLib = 1;
  WhenShown<QDialog>([&](QDialog* window) {
    auto* ijg = qobject_cast<QRadioButton*>(Control(window, IDC_RADIO_IJG));
    auto* orvo = qobject_cast<QRadioButton*>(Control(window, IDC_RADIO_ORVO));
    ASSERT_TRUE(ijg && orvo);
    // An arrow key both moves and checks. The keys below lead from ORVO to IJG, ORVO, IJG, ORVO
    // and back to IJG, so the dialog ends with 0. Down from ORVO, the last button, goes round to
    // the first.
    QTest::keyClick(orvo, Qt::Key_Up);
    EXPECT_TRUE(ijg->isChecked());
    EXPECT_FALSE(orvo->isChecked());
    EXPECT_EQ(dialog.GetButton(IDC_RADIO_IJG)->GetCheck(), BST_CHECKED);
    // From the first button of the group, Up goes round to the last.
    QTest::keyClick(ijg, Qt::Key_Up);
    EXPECT_TRUE(orvo->isChecked());
    QTest::keyClick(orvo, Qt::Key_Down);
    EXPECT_TRUE(ijg->isChecked());
    QTest::keyClick(ijg, Qt::Key_Right);
    EXPECT_TRUE(orvo->isChecked());
    QTest::keyClick(orvo, Qt::Key_Left);
    // Sent to the window itself, not to a radio button, and it must still confirm the dialog.
    QTest::keyClick(window, Qt::Key_Return);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_nJpegLib, 0);
}

TEST_F(QtHostTest, QualitySliderKeysMoveTheLabelAndEscapeKeepsThePreset) {
  CQualityDlg dialog;
  WhenShown<QDialog>([&](QDialog* window) {
    auto* slider = qobject_cast<QSlider*>(Control(window, IDC_SLIDER));
    auto* label = qobject_cast<QLabel*>(Control(window, IDC_VALUE));
    ASSERT_TRUE(slider && label);
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(slider->value(), 75);
    EXPECT_EQ(label->text(), "75");
    // The label is not touched directly: its text changes only if the slider's move reaches the
    // dialog and the dialog writes the new value back. From 75, Right gives 76, End 100 and Home
    // 1.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(label->text(), "76");
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(label->text(), "100");
    EXPECT_EQ(dialog.GetSlider(IDC_SLIDER)->GetPos(), 100);
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(label->text(), "1");
    QTest::keyClick(window, Qt::Key_Escape);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // Escape drops the position 1 reached with Home, so the preset of 75 is kept.
  EXPECT_EQ(dialog.m_nQuality, 75);
}

TEST_F(QtHostTest, SliderUpAndPageUpMoveTowardsTheMinimumAsOnATrackbar) {
  CQualityDlg dialog;
  WhenShown<QDialog>([&](QDialog* window) {
    auto* slider = qobject_cast<QSlider*>(Control(window, IDC_SLIDER));
    auto* label = qobject_cast<QLabel*>(Control(window, IDC_VALUE));
    ASSERT_TRUE(slider && label);
    // A plain QSlider raises its value on Up and Page Up, whereas a Windows trackbar lowers it.
    // The host has to turn these keys round, so 75 becomes 74.
    QTest::keyClick(slider, Qt::Key_Up);
    EXPECT_EQ(label->text(), "74");
    QTest::keyClick(slider, Qt::Key_Down);
    EXPECT_EQ(label->text(), "75");
    QTest::keyClick(slider, Qt::Key_PageUp);
    // The page size is not fixed here. The test asks that Page Up goes below 75, that slider,
    // model and label agree on the new position, and that Page Down returns to 75.
    const int afterPageUp = dialog.GetSlider(IDC_SLIDER)->GetPos();
    EXPECT_LT(afterPageUp, 75);
    EXPECT_EQ(slider->sliderPosition(), afterPageUp);
    EXPECT_EQ(label->text(), QString::number(afterPageUp));
    QTest::keyClick(slider, Qt::Key_PageDown);
    EXPECT_EQ(label->text(), "75");
    QTest::keyClick(slider, Qt::Key_Home);
    // Already at the minimum of 1, Page Up must stop there and not go below the range.
    QTest::keyClick(slider, Qt::Key_PageUp);
    EXPECT_EQ(label->text(), "1");
    QTest::keyClick(window, Qt::Key_Return);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_nQuality, 1);
}

TEST_F(QtHostTest, RatioDialogEnterTakesThePosition) {
  CRatioDlg dialog;
  WhenShown<QDialog>([&](QDialog* window) {
    auto* slider = qobject_cast<QSlider*>(Control(window, IDC_SLIDER));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->maximum(), 300);
    EXPECT_EQ(qobject_cast<QLabel*>(Control(window, IDC_VALUE))->text(), "50");
    QTest::keyClick(slider, Qt::Key_Left);
    QTest::keyClick(window, Qt::Key_Return);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // The preset 50, less one step for Left, is taken over by Enter.
  EXPECT_EQ(dialog.m_nRatio, 49);
}

TEST_F(QtHostTest, AboutAndUsageShowTheirTextsAndIcons) {
  CAboutDlg about;
  WhenShown<QDialog>([](QDialog* window) {
    EXPECT_EQ(window->windowTitle(), "about Lumatra");
    QStringList texts;
    int icons = 0;
    for (QLabel* label : window->findChildren<QLabel*>()) {
      // Icons and texts are both QLabels here, told apart by whether they hold a pixmap.
      if (!label->pixmap().isNull()) {
        ++icons;
        EXPECT_EQ(label->pixmap().size(), QSize(32, 32));
      } else {
        texts << label->text();
      }
    }
    EXPECT_EQ(icons, 1);
    EXPECT_TRUE(texts.contains("2. Introduce the OrvoJpegLib to support .jpg and .jpp"));
    EXPECT_EQ(qobject_cast<QPushButton*>(Control(window, IDOK))->text(), "ok");
    // Closing the window without a button must count as Cancel, although the dialog's button is
    // the OK one.
    window->close();  // the close box
  });
  EXPECT_EQ(about.DoModal(), IDCANCEL);

  CUsageDlg usage;
  // Each WhenShown serves a single window, so the second dialog needs its own call before its
  // DoModal.
  WhenShown<QDialog>([](QDialog* window) {
    EXPECT_EQ(window->windowTitle(), "Usage");
    // Stays false if no label starts with "jpp:", so a missing text fails the test just as an
    // unwrapped one does.
    bool wraps = false;
    for (QLabel* label : window->findChildren<QLabel*>()) {
      if (label->text().startsWith("jpp:")) wraps = label->wordWrap();
    }
    EXPECT_TRUE(wraps);
    QTest::mouseClick(qobject_cast<QPushButton*>(Control(window, IDOK)), Qt::LeftButton);
  });
  EXPECT_EQ(usage.DoModal(), IDOK);
}

TEST_F(QtHostTest, MessageBoxesCarryTheTitleAndIcon) {
  WhenShown<QMessageBox>([](QMessageBox* box) {
    EXPECT_EQ(box->windowTitle(), "Lumatra");
    EXPECT_EQ(box->text(), "unsupported file type !");
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->buttons().size(), 1);
    box->buttons().front()->click();
  });
  // MB_OK without an icon flag gives a box with no icon. AfxMessageBox takes no title, so the
  // program's name is used.
  EXPECT_EQ(AfxMessageBox("unsupported file type !", MB_OK), IDOK);

  // The statistics after a save: a plain box, no icon.
  WhenShown<QMessageBox>([](QMessageBox* box) {
    EXPECT_EQ(box->windowTitle(), "Lumatra");
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    box->buttons().front()->click();
  });
  // Without a type argument the box must look the same as with MB_OK.
  EXPECT_EQ(AfxMessageBox("nBytes = 5930, Compression Ratio = 17.193254, time = 0 "), IDOK);

  WhenShown<QMessageBox>([](QMessageBox* box) {
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    box->buttons().front()->click();
  });
  EXPECT_EQ(AfxMessageBox("JpegFile :\nOut of memory", MB_OK | MB_ICONERROR), IDOK);

  WhenShown<QMessageBox>([](QMessageBox* box) {
    EXPECT_EQ(box->windowTitle(), "JPEG Error");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    QTest::keyClick(box, Qt::Key_Escape);
  });
  // MessageBoxA takes its own title. With OK as the one button, Escape has to return IDOK, as
  // there is no Cancel to report.
  EXPECT_EQ(MessageBoxA(GetActiveWindow(), "Bogus marker length", "JPEG Error", MB_OK | MB_ICONERROR), IDOK);
}

// Parsing needs no window or host, so this is a plain TEST without the fixture.
TEST(FileFilterTest, BarSeparatedPairs) {
  const QList<qthost::FileFilter> filters = qthost::ParseFilter(kSaveAsFilter);
  ASSERT_EQ(filters.size(), 5);
  EXPECT_EQ(filters[0].description, "BMP Files (*.bmp)");
  EXPECT_EQ(filters[0].patterns, QStringList{"*.bmp"});
  // Leading tabs belong to the description and are kept by the parser.
  EXPECT_EQ(filters[2].description, "\t\tJPP Files (*.jpp)");
  EXPECT_EQ(qthost::NameFilter(filters[4]), "JP2 Files (*.jp2)");
  // The double bar ends the list and must not add an empty third filter. The semicolon separates
  // patterns within one filter.
  const QList<qthost::FileFilter> all = qthost::ParseFilter("Images|*.bmp;*.jpg|所有文件 (*.*)|*.*||");
  ASSERT_EQ(all.size(), 2);
  // A description without patterns gets them added in brackets, separated by spaces as Qt expects.
  // One that already shows them, like the JP2 filter above, must not get them twice.
  EXPECT_EQ(qthost::NameFilter(all[0]), "Images (*.bmp *.jpg)");
  // On Windows *.* matches all files, but for Qt it would need a dot in the name, so it becomes *.
  EXPECT_EQ(qthost::NameFilter(all[1]), "所有文件 (*)");
}

TEST_F(QtHostTest, SaveDialogAddsTheDefaultExtensionAndAsksBeforeReplacing) {
  const std::string dir = testpaths::ScratchDir();
  CFileDialog dialog(FALSE, "bmp", "tmp", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kSaveAsFilter);
  WhenShown<QFileDialog>([&](QFileDialog* window) {
    // The test reaches into the dialog for its name field, which works with Qt's own widgets but
    // not with a native dialog.
    EXPECT_TRUE(window->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(window->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(window->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(window->defaultSuffix(), "bmp");
    EXPECT_EQ(window->nameFilters().size(), 5);
    EXPECT_EQ(window->windowTitle(), "另存为");
    auto* name = window->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "tmp");
    // Typed without an extension, so the default one is added: "picture" comes back as
    // "picture.bmp".
    name->setText(QtPath(dir + "/picture"));
    QTest::keyClick(name, Qt::Key_Return);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetPathName().str(), dir + "/picture.bmp");
  EXPECT_EQ(dialog.GetFileExt().str(), "bmp");

  // An existing file: the dialog asks, and No keeps it open until the user cancels.
  const std::string existing = dir + "/old.jpg";
  // The file has to exist before the dialog is confirmed, or there would be nothing to ask about.
  testpaths::WriteFile(existing, "x");
  CFileDialog again(FALSE, "bmp", "tmp", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kSaveAsFilter);
  bool asked = false;
  WhenShown<QFileDialog>([&](QFileDialog* window) {
    auto* name = window->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QtPath(existing));
    // Has to be set up before the Return key below, because that key opens the question and does
    // not come back until it is answered. Answering Yes accepts the file dialog as well.
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      asked = true;
      box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click() : box->accept();
    });
    QTest::keyClick(name, Qt::Key_Return);
  });
  ASSERT_EQ(again.DoModal(), IDOK);
  EXPECT_TRUE(asked);
  // The name already has an extension, so .jpg stays and the default bmp is not added.
  EXPECT_EQ(again.GetPathName().str(), existing);
}

TEST_F(QtHostTest, NewChooserListsTheFileNewNames) {
  apptest::ProcessDeferred();
  CLumatraApp app;
  ASSERT_TRUE(app.InitInstance());
  WhenShown<QDialog>([](QDialog* window) {
    auto* list = window->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    // One entry for each file type on offer, the first being preselected. Row 4 is the last one
    // and belongs to the JPP template checked below.
    EXPECT_EQ(list->count(), 5);
    EXPECT_EQ(list->item(0)->text(), "Lumatra");
    EXPECT_EQ(list->currentRow(), 0);
    list->setCurrentRow(4);
    QTest::mouseClick(qobject_cast<QPushButton*>(Control(window, IDOK)), Qt::LeftButton);
  });
  // The command does not return until the chooser is closed, so the new child window can be asked
  // for straight afterwards.
  static_cast<CMDIFrameWnd*>(app.m_pMainWnd)->OnCommand(ID_FILE_NEW);
  CMDIChildWnd* child = static_cast<CMDIFrameWnd*>(app.m_pMainWnd)->MDIGetActive();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetDocTemplate(), app.m_pJppTemplate);
}

TEST_F(QtHostTest, EnterPressesTheFocusedButtonElseTheDefaultOne) {
  COptionDlg cancelled;
  cancelled.m_nJpegLib = 1;
  WhenShown<QDialog>([&](QDialog* window) {
    // Changes the choice first, so that the 1 found after Cancel proves the change was dropped and
    // not that nothing had happened.
    QTest::mouseClick(Control(window, IDC_RADIO_IJG), Qt::LeftButton);
    auto* cancel = qobject_cast<QPushButton*>(Control(window, IDCANCEL));
    ASSERT_NE(cancel, nullptr);
    // The click left the focus elsewhere. With Cancel focused, Enter must press Cancel and not the
    // default OK button.
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
  });
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_EQ(cancelled.m_nJpegLib, 1);

  COptionDlg confirmed;
  confirmed.m_nJpegLib = 1;
  WhenShown<QDialog>([&](QDialog* window) {
    auto* ijg = Control(window, IDC_RADIO_IJG);
    QTest::mouseClick(ijg, Qt::LeftButton);
    // A radio button does not take Enter for itself, so the key goes on to the default button: the
    // dialog ends with OK and the choice 0 is kept.
    ijg->setFocus();
    QTest::keyClick(ijg, Qt::Key_Return);
  });
  EXPECT_EQ(confirmed.DoModal(), IDOK);
  EXPECT_EQ(confirmed.m_nJpegLib, 0);
}
