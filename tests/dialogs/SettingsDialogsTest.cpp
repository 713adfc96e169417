// The Option, quality and ratio dialogs under the scripted host: their templates, labels, presets,
// the exchange on OK only, and the Option command's effect on the JPEG library choice.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/ScriptedHost.h"
#include "dialogs/OptionDlg.h"
#include "dialogs/QualityDlg.h"
#include "dialogs/RatioDlg.h"
#include "image/JpegLib.h"
#include "res/dialogs/SettingsDialogs.h"

namespace {

// Kept apart from the captions because a hex escape takes in every hex digit that follows it:
// written inline before "100]", the 1 and both zeros would join \x8C and no longer be text.
const char* const kFullWidthComma = "\xEF\xBC\x8C";
const char* const kFullWidthColon = "\xEF\xBC\x9A";

TEST(SettingsTemplates, OptionDialog) {
  const DialogTemplate& t = OptionDialogTemplate();
  EXPECT_EQ(t.id, 149u);
  EXPECT_EQ(t.caption, "Option");
  EXPECT_EQ(t.fontName, "System");
  EXPECT_EQ(t.fontPointSize, 10);
  EXPECT_EQ(t.cx, 188);
  EXPECT_EQ(t.cy, 67);
  // The loop below indexes five controls, so a wrong count has to stop the test here and not
  // merely be noted.
  ASSERT_EQ(t.controls.size(), 5u);
  struct Expected {
    int id;
    const char* text;
    int x, y, cx, cy;
    DWORD kind;
  } const expected[] = {
      {IDOK, "OK", 130, 17, 30, 11, BS_DEFPUSHBUTTON},
      {IDCANCEL, "Cancel", 130, 37, 30, 11, BS_PUSHBUTTON},
      {IDC_STATIC, "Choose lib for jpeg", 18, 14, 101, 40, BS_GROUPBOX},
      {1005, "Use IJG jpeg lib", 27, 28, 71, 10, BS_AUTORADIOBUTTON},
      {1006, "Use OrvoJpegLib", 27, 39, 71, 10, BS_AUTORADIOBUTTON},
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(expected[i].text);
    const DialogControlTemplate& c = t.controls[i];
    EXPECT_EQ(c.windowClass, WC_BUTTON);
    EXPECT_EQ(c.id, expected[i].id);
    EXPECT_EQ(c.text, expected[i].text);
    // Comparing position and size as one array gives a single failure showing all four numbers.
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array<int, 4>{c.x, c.y, c.cx, c.cy}),
              (std::array<int, 4>{expected[i].x, expected[i].y, expected[i].cx, expected[i].cy}));
    // The mask leaves only the button kind, so flags such as WS_GROUP or WS_TABSTOP in the same
    // style word do not affect the comparison.
    EXPECT_EQ(c.style & BS_TYPEMASK, expected[i].kind);
  }
  EXPECT_NE(t.controls[3].style & WS_GROUP, 0u);  // the group starts at 1005
  EXPECT_NE(t.controls[3].style & WS_TABSTOP, 0u);
  // With no WS_GROUP of its own, 1006 stays in the group begun by 1005. That is what makes the two
  // automatic radio buttons exclude each other.
  EXPECT_EQ(t.controls[4].style & WS_GROUP, 0u);
  EXPECT_NE(t.controls[4].style & WS_TABSTOP, 0u);
}

TEST(SettingsTemplates, SliderDialogs) {
  // Holds only what differs between the two slider dialogs. Whatever they share, such as control
  // IDs, the OK button's size and the label's place, is written as literals in the loop and must
  // hold for both.
  struct Expected {
    const DialogTemplate* t;
    UINT id;
    std::string caption;
    int cx, cy, okX, okY, sliderWidth;
  } const cases[] = {
      {&QualityDialogTemplate(), 144, std::string("Set quality for jpeg with [1") + kFullWidthComma + "100]", 155, 51,
       109, 26, 123},
      {&RatioDialogTemplate(), 143,
       std::string("Set compressing ratio for jpeg 2000 with [1") + kFullWidthComma + "300]" + kFullWidthColon, 166, 48,
       119, 24, 135},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.id);
    const DialogTemplate& t = *e.t;
    EXPECT_EQ(t.id, e.id);
    EXPECT_EQ(t.caption, e.caption);
    EXPECT_EQ(t.fontName, "System");
    EXPECT_EQ(t.fontPointSize, 10);
    EXPECT_EQ(t.cx, e.cx);
    EXPECT_EQ(t.cy, e.cy);
    const DWORD frame = WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // All three frame bits must be present; other style bits may be set as well.
    EXPECT_EQ(t.style & frame, frame);
    ASSERT_EQ(t.controls.size(), 3u);  // no Cancel button
    const auto& ok = t.controls[0];
    EXPECT_EQ(ok.id, IDOK);
    EXPECT_EQ(ok.style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ((std::array<int, 4>{ok.x, ok.y, ok.cx, ok.cy}), (std::array<int, 4>{e.okX, e.okY, 28, 11}));
    const auto& slider = t.controls[1];
    EXPECT_EQ(slider.windowClass, "msctls_trackbar32");
    EXPECT_EQ(slider.id, 1000);
    EXPECT_EQ((std::array<int, 4>{slider.x, slider.y, slider.cx, slider.cy}),
              (std::array<int, 4>{14, 15, e.sliderWidth, 9}));
    EXPECT_NE(slider.style & TBS_NOTICKS, 0u);
    EXPECT_NE(slider.style & WS_TABSTOP, 0u);
    const auto& label = t.controls[2];
    EXPECT_EQ(label.windowClass, "Static");
    EXPECT_EQ(label.id, 1003);
    // The template carries no number. The label gets its text when the dialog opens, which
    // RunSliderCase checks against the preset.
    EXPECT_EQ(label.text, "");
    EXPECT_EQ((std::array<int, 4>{label.x, label.y, label.cx, label.cy}), (std::array<int, 4>{14, 27, 21, 10}));
  }
  // The Option template's frame is checked here because its own test looks only at the caption,
  // font, size and controls.
  EXPECT_EQ(OptionDialogTemplate().style & (WS_CAPTION | WS_SYSMENU | DS_MODALFRAME),
            WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
  // Each dialog is bound to its template by number.
  EXPECT_EQ(COptionDlg().GetTemplate(), &OptionDialogTemplate());
  EXPECT_EQ(CQualityDlg().GetTemplateId(), 144u);
  EXPECT_EQ(CQualityDlg().GetTemplate(), &QualityDialogTemplate());
  EXPECT_EQ(CRatioDlg().GetTemplateId(), 143u);
  EXPECT_EQ(CRatioDlg().GetTemplate(), &RatioDialogTemplate());
}

// Reads the number shown beside the slider, through the base class so that both slider dialogs can
// use it.
std::string Label(const CDialog& d) { return d.GetDlgItemText(IDC_VALUE).str(); }

// One user session with a slider dialog: what to do, and what the member and result must be.
struct SliderCase {
  const char* name;
  // Must leave the dialog ended, by a button, a key or the close box, since RunSliderCase checks
  // IsEnded straight after it.
  std::function<void(CDialog&)> act;
  // One action gives two results because the dialogs differ in preset and range: 75 in 1..100 for
  // quality, 50 in 1..300 for ratio.
  int expectedQuality;
  int expectedRatio;
  std::string qualityLabel, ratioLabel;  // after the actions
};

// Each action knows only CDialog and the shared control IDs, so the same table drives both
// dialogs. A new row has to give the outcome for both.
const SliderCase kSliderCases[] = {
    {"OK untouched", [](CDialog& d) { d.ClickButton(IDOK); }, 75, 50, "75", "50"},
    {"Enter untouched", [](CDialog& d) { d.PressEnter(); }, 75, 50, "75", "50"},
    {"Escape after moving",
     [](CDialog& d) {
       // Moving the slider updates the label at once, so it reads 90 even though Escape then drops
       // the value and the member keeps its preset.
       d.MoveSlider(IDC_SLIDER, 90);
       d.PressEscape();
     },
     75, 50, "90", "90"},
    {"close box after moving",
     [](CDialog& d) {
       d.MoveSlider(IDC_SLIDER, 9);
       d.CloseBox();
     },
     75, 50, "9", "9"},
    {"moved then OK",
     [](CDialog& d) {
       d.MoveSlider(IDC_SLIDER, 90);
       d.ClickButton(IDOK);
     },
     90, 90, "90", "90"},
    {"left end",
     [](CDialog& d) {
       d.ScrollSlider(IDC_SLIDER, TB_TOP);
       d.ClickButton(IDOK);
     },
     1, 1, "1", "1"},
    {"right end",
     [](CDialog& d) {
       d.ScrollSlider(IDC_SLIDER, TB_BOTTOM);
       d.ClickButton(IDOK);
     },
     100, 300, "100", "300"},
    {"dragged past the end",
     [](CDialog& d) {
       // 5000 lies beyond both ranges and is held at the maximum: 100 for quality, 300 for ratio.
       d.MoveSlider(IDC_SLIDER, 5000);
       d.ClickButton(IDOK);
     },
     100, 300, "100", "300"},
    {"dragged below 1",
     [](CDialog& d) {
       // 0 is held at the minimum of 1. The scroll code is given explicitly here, so the label is
       // seen to follow this code as well as the default one.
       d.MoveSlider(IDC_SLIDER, 0, TB_THUMBPOSITION);
       d.ClickButton(IDOK);
     },
     1, 1, "1", "1"},
    {"line keys",
     [](CDialog& d) {
       // Two steps up and one down make a net step of one: 75 becomes 76 and 50 becomes 51.
       d.ScrollSlider(IDC_SLIDER, TB_LINEDOWN);
       d.ScrollSlider(IDC_SLIDER, TB_LINEDOWN);
       d.ScrollSlider(IDC_SLIDER, TB_LINEUP);
       d.ClickButton(IDOK);
     },
     76, 51, "76", "51"},
    // Page size is a fifth of the range: 19 for 1..100, 59 for 1..300.
    {"page key",
     [](CDialog& d) {
       // One page up from the presets: 75 + 19 = 94 for quality and 50 + 59 = 109 for ratio.
       d.ScrollSlider(IDC_SLIDER, TB_PAGEDOWN);
       d.ClickButton(IDOK);
     },
     94, 109, "94", "109"},
    // A position set without WM_HSCROLL leaves the label behind, yet OK takes the slider's value.
    {"moved silently",
     [](CDialog& d) {
       d.GetSlider(IDC_SLIDER)->SetPos(33);
       d.ClickButton(IDOK);
     },
     33, 33, "75", "50"},
};

// Plays one session against either dialog class. The script queued with ExpectDialog acts as the
// user while DoModal runs, and the member is read once DoModal has returned. The pointer to member
// lets one body check both m_nQuality and m_nRatio.
template <class Dlg>
void RunSliderCase(const SliderCase& c, int expected, const std::string& expectedLabel, int Dlg::*member, int preset,
                   int maximum) {
  CScriptedHost host;
  // Declared after the host and so destroyed before it; the installation cannot outlast the object
  // it refers to.
  ScopedHost installed(host);
  Dlg dlg;
  EXPECT_EQ(dlg.*member, preset);  // set at construction
  host.ExpectDialog([&](CDialog& d) {
    EXPECT_EQ(Label(d), std::to_string(preset));  // the label as the dialog opens
    const CSliderCtrl* slider = d.GetSlider(IDC_SLIDER);
    EXPECT_EQ(slider->GetRangeMin(), 1);
    EXPECT_EQ(slider->GetRangeMax(), maximum);
    EXPECT_EQ(slider->GetPos(), preset);
    // Opening alone must not end the dialog; otherwise the IsEnded check after the action would
    // prove nothing about the action.
    EXPECT_FALSE(d.IsEnded());
    c.act(d);
    EXPECT_EQ(Label(d), expectedLabel);
    EXPECT_TRUE(d.IsEnded());
    return d.GetModalResult();
  });
  // The return value is not needed: whether OK or a cancel ended the session shows in the member,
  // which changes only when OK carries a new value.
  dlg.DoModal();
  EXPECT_EQ(dlg.*member, expected);
  EXPECT_TRUE(host.Failures().empty());
}

TEST(QualityDlg, SessionsAndTheirQuality) {
  for (const SliderCase& c : kSliderCases) {
    SCOPED_TRACE(c.name);
    RunSliderCase<CQualityDlg>(c, c.expectedQuality, c.qualityLabel, &CQualityDlg::m_nQuality, 75, 100);
  }
}

TEST(RatioDlg, SessionsAndTheirRatio) {
  for (const SliderCase& c : kSliderCases) {
    SCOPED_TRACE(c.name);
    RunSliderCase<CRatioDlg>(c, c.expectedRatio, c.ratioLabel, &CRatioDlg::m_nRatio, 50, 300);
  }
}

// OnHScroll has to look at which control sent the message. A scroll from the label, or one with no
// sender, must leave the shown number alone.
TEST(QualityDlg, ScrollMessagesFromAnotherControlChangeNothing) {
  CScriptedHost host;
  ScopedHost installed(host);
  CQualityDlg dlg;
  host.ExpectDialog([](CDialog& d) {
    // Puts the slider at 20 while the label still says 75, so a wrongly accepted message would
    // show up as a changed label.
    d.GetSlider(IDC_SLIDER)->SetPos(20);
    CWnd* label = d.GetDlgItem(IDC_VALUE);
    d.OnHScroll(TB_THUMBPOSITION, 20, label);
    d.OnHScroll(TB_THUMBPOSITION, 20, nullptr);
    EXPECT_EQ(Label(d), "75");
    // The position passed is 0 and yet the label becomes 20, so the number is read from the slider
    // and not from the message.
    d.OnHScroll(TB_ENDTRACK, 0, d.GetDlgItem(IDC_SLIDER));  // every code from the slider updates it
    EXPECT_EQ(Label(d), "20");
    d.PressEscape();
    return d.GetModalResult();
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.m_nQuality, 75);
}

// The opening value comes from the member and not from a constant, so a caller may change it
// between construction and DoModal. Escape then leaves the 12 in place and does not bring back the
// constructor's 75.
TEST(QualityDlg, PresetSetBeforeShowingIsWhatOpens) {
  CScriptedHost host;
  ScopedHost installed(host);
  CQualityDlg dlg;
  dlg.m_nQuality = 12;
  host.ExpectDialog([](CDialog& d) {
    EXPECT_EQ(Label(d), "12");
    d.PressEscape();
    return d.GetModalResult();
  });
  dlg.DoModal();
  EXPECT_EQ(dlg.m_nQuality, 12);
}

// The Option command from a given library choice, with the user's actions.
struct OptionCase {
  const char* name;
  // Value of g_nJpegLib when the command starts; it also decides which radio button must be
  // checked on opening.
  int before;
  std::function<void(CDialog&)> act;
  int after;
};

TEST(OptionDlg, CommandChangesTheLibraryOnlyOnOk) {
  const OptionCase cases[] = {
      {"IJG then Cancel", JPEGLIB_ORVO,
       [](CDialog& d) {
         d.ClickButton(1005);
         d.ClickButton(IDCANCEL);
       },
       JPEGLIB_ORVO},
      {"IJG then Escape", JPEGLIB_ORVO,
       [](CDialog& d) {
         d.ClickButton(1005);
         d.PressEscape();
       },
       JPEGLIB_ORVO},
      {"IJG then close box", JPEGLIB_ORVO,
       [](CDialog& d) {
         d.ClickButton(1005);
         d.CloseBox();
       },
       JPEGLIB_ORVO},
      {"IJG then OK", JPEGLIB_ORVO,
       [](CDialog& d) {
         d.ClickButton(1005);
         d.ClickButton(IDOK);
       },
       JPEGLIB_IJG},
      {"IJG then Enter", JPEGLIB_ORVO,
       [](CDialog& d) {
         d.ClickButton(1005);
         d.PressEnter();
       },
       JPEGLIB_IJG},
      {"back to Orvo", JPEGLIB_IJG,
       [](CDialog& d) {
         d.ClickButton(1006);
         d.ClickButton(IDOK);
       },
       JPEGLIB_ORVO},
      {"OK untouched keeps IJG", JPEGLIB_IJG, [](CDialog& d) { d.ClickButton(IDOK); }, JPEGLIB_IJG},
      {"group box click", JPEGLIB_ORVO,
       [](CDialog& d) {
         // The group box is a button control too, but clicking it must neither move the radio
         // choice nor end the dialog.
         d.ClickButton(IDC_STATIC);
         d.ClickButton(IDOK);
       },
       JPEGLIB_ORVO},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedHost host;
    ScopedHost installed(host);
    // The choice is a global that the command both reads and writes, so every case has to set its
    // own start value.
    g_nJpegLib = c.before;
    // Capturing the case by reference is sound because the script runs inside RunOptionCommand,
    // within the same pass of the loop.
    host.ExpectDialog([&c](CDialog& d) {
      EXPECT_EQ(d.GetTemplateId(), 149u);
      // The current choice is the checked button as the dialog opens.
      EXPECT_EQ(d.GetButton(1005)->GetCheck(), c.before == JPEGLIB_IJG ? BST_CHECKED : BST_UNCHECKED);
      EXPECT_EQ(d.GetButton(1006)->GetCheck(), c.before == JPEGLIB_ORVO ? BST_CHECKED : BST_UNCHECKED);
      c.act(d);
      EXPECT_TRUE(d.IsEnded());
      return d.GetModalResult();
    });
    // The command creates its own dialog, so the test can reach it only through the host's script
    // and sees the outcome only in the global.
    RunOptionCommand();
    EXPECT_EQ(g_nJpegLib, c.after);
    EXPECT_TRUE(host.Failures().empty());
  }
  // Later tests in this program share the global; the next one expects to find JPEGLIB_ORVO.
  g_nJpegLib = JPEGLIB_ORVO;
}

// Shows the dialog directly, without RunOptionCommand to fill in the current choice, so neither
// button starts out checked.
TEST(OptionDlg, ConstructedWithNothingCheckedAndLibraryStartsAsOwnCodec) {
  EXPECT_EQ(g_nJpegLib, JPEGLIB_ORVO);
  COptionDlg dlg;
  EXPECT_EQ(dlg.m_nJpegLib, -1);
  CScriptedHost host;
  ScopedHost installed(host);
  host.ExpectDialog([](CDialog& d) {
    EXPECT_EQ(d.GetButton(1005)->GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(d.GetButton(1006)->GetCheck(), BST_UNCHECKED);
    d.ClickButton(IDOK);
    return d.GetModalResult();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // OK with no button checked carries "no choice" back as -1, not as the index of the first
  // button.
  EXPECT_EQ(dlg.m_nJpegLib, -1);
}

}  // namespace
