// The dialog machinery on a template of its own: radio groups and their data exchange, the
// default button, Escape and the close box, disabled controls, slider clamping, and what a host
// hears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ScriptedHost.h"
#include "platform/dialog/Dialog.h"

namespace {

// Each control carries both bits. WS_GROUP stands only on 10 and 20, which splits the radio
// buttons into 10 to 12 and 20 to 21.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Two radio groups of three and two buttons, a slider, a label and a command button.
const DialogTemplate kTestTemplate{900,
                                   "Test",
                                   "System",
                                   10,
                                   0,
                                   0,
                                   200,
                                   100,
                                   DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                   {
                                       {WC_BUTTON, 10, "A", 0, 0, 10, 10, kChild | WS_GROUP | BS_AUTORADIOBUTTON},
                                       {WC_BUTTON, 11, "B", 0, 10, 10, 10, kChild | BS_AUTORADIOBUTTON},
                                       {WC_BUTTON, 12, "C", 0, 20, 10, 10, kChild | BS_AUTORADIOBUTTON},
                                       {WC_BUTTON, 20, "X", 0, 30, 10, 10, kChild | WS_GROUP | BS_AUTORADIOBUTTON},
                                       {WC_BUTTON, 21, "Y", 0, 40, 10, 10, kChild | BS_AUTORADIOBUTTON},
                                       {TRACKBAR_CLASS, 30, "", 0, 50, 100, 9, kChild | TBS_HORZ},
                                       {WC_STATIC, 31, "label", 0, 60, 20, 10, kChild},
                                       {WC_BUTTON, 40, "Apply", 0, 70, 20, 10, kChild | BS_DEFPUSHBUTTON},
                                       {WC_BUTTON, 41, "Off", 0, 80, 20, 10, kChild | WS_DISABLED | BS_PUSHBUTTON},
                                       {WC_BUTTON, IDOK, "OK", 100, 0, 20, 10, kChild | BS_PUSHBUTTON},
                                   }};

// Its public members are both the data exchanged with the controls and the log the tests read. By
// default the first group starts at index 1 (button 11) and the second with nothing checked.
class CTestDlg : public CDialog {
 public:
  CTestDlg() : CDialog(kTestTemplate) {}
  int m_nFirst = 1;
  int m_nSecond = -1;
  int m_nApplied = 0;
  bool m_bFailExchange = false;
  std::vector<UINT> m_scrollCodes;

  // Runs in both directions, each group named by its first button. The failure is raised only when
  // saving, so a dialog with m_bFailExchange set still loads and opens.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Radio(pDX, 10, m_nFirst);
    DDX_Radio(pDX, 20, m_nSecond);
    if (pDX->m_bSaveAndValidate && m_bFailExchange) pDX->Fail();
  }
  // Keeps the codes in the order they arrive, so a test can compare the whole sequence.
  void OnHScroll(UINT nSBCode, UINT /*nPos*/, CWnd* /*pScrollBar*/) override { m_scrollCodes.push_back(nSBCode); }
  void OnApply() { ++m_nApplied; }
  DECLARE_MESSAGE_MAP()
};

// The disabled button 41 is mapped as well, so a click that got through would show in m_nApplied.
BEGIN_MESSAGE_MAP(CTestDlg, CDialog)
ON_COMMAND(40, OnApply)
ON_COMMAND(41, OnApply)
END_MESSAGE_MAP()

int Checked(const CDialog& dlg, int id) { return dlg.GetButton(id)->GetCheck(); }

// Indexes count from the group's first button: clicking 12 saves 2 in m_nFirst, and clicking 21
// saves 1 in m_nSecond.
TEST(Dialog, RadioExchangeChecksByIndexAndReadsBackTheClickedButton) {
  CScriptedHost host;
  ScopedHost installed(host);
  CTestDlg dlg;
  host.ExpectDialog([](CDialog& d) {
    // Loading: index 1 of the first group, nothing in the second (-1).
    EXPECT_EQ(Checked(d, 10), BST_UNCHECKED);
    EXPECT_EQ(Checked(d, 11), BST_CHECKED);
    EXPECT_EQ(Checked(d, 12), BST_UNCHECKED);
    EXPECT_EQ(Checked(d, 20), BST_UNCHECKED);
    EXPECT_EQ(Checked(d, 21), BST_UNCHECKED);
    d.ClickButton(12);  // unchecks 11, leaves the other group alone
    EXPECT_EQ(Checked(d, 11), BST_UNCHECKED);
    EXPECT_EQ(Checked(d, 20), BST_UNCHECKED);
    d.ClickButton(21);
    // The click on 21 must not have cleared the other group.
    EXPECT_EQ(Checked(d, 12), BST_CHECKED);
    EXPECT_EQ(d.GetCheckedRadioButton(10, 12), 12);
    d.ClickButton(IDOK);
    return d.GetModalResult();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_nFirst, 2);
  EXPECT_EQ(dlg.m_nSecond, 1);
  // Also proves that the scripted action ran, since one left in the queue would be listed here.
  EXPECT_TRUE(host.Failures().empty());
}

TEST(Dialog, NoButtonCheckedSavesMinusOne) {
  CScriptedHost host;
  ScopedHost installed(host);
  CTestDlg dlg;
  dlg.m_nFirst = -1;
  // Saving replaces this 7 with -1, as the check at the end shows.
  dlg.m_nSecond = 7;  // out of the group: nothing checked either
  host.ExpectDialog([](CDialog& d) {
    d.PressEnter();  // the default button is "Apply", not OK
    EXPECT_FALSE(d.IsEnded());
    d.ClickButton(IDOK);
    return d.GetModalResult();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_nApplied, 1);
  EXPECT_EQ(dlg.m_nFirst, -1);
  EXPECT_EQ(dlg.m_nSecond, -1);
}

TEST(Dialog, EscapeAndCloseBoxCancelWithoutExchange) {
  // Each pass builds its own host and dialog, so the second way of cancelling starts from
  // untouched state.
  for (bool escape : {true, false}) {
    CScriptedHost host;
    ScopedHost installed(host);
    CTestDlg dlg;
    host.ExpectDialog([escape](CDialog& d) {
      // Changes the checked button from index 1 to 0; m_nFirst still being 1 at the end shows that
      // cancelling saved nothing.
      d.ClickButton(10);
      if (escape)
        d.PressEscape();
      else
        d.CloseBox();
      EXPECT_TRUE(d.IsEnded());
      d.ClickButton(IDOK);  // too late: the dialog has ended
      return d.GetModalResult();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_nFirst, 1);
  }
}

TEST(Dialog, FailedExchangeKeepsTheDialogOpen) {
  CScriptedHost host;
  ScopedHost installed(host);
  CTestDlg dlg;
  dlg.m_bFailExchange = true;
  // Captures dlg to lift the failure while the dialog is open: the first OK is refused, the second
  // goes through on the same dialog.
  host.ExpectDialog([&dlg](CDialog& d) {
    d.ClickButton(IDOK);
    EXPECT_FALSE(d.IsEnded());
    dlg.m_bFailExchange = false;
    d.ClickButton(IDOK);
    return d.GetModalResult();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST(Dialog, DisabledButtonIgnoresClicks) {
  CScriptedHost host;
  ScopedHost installed(host);
  CTestDlg dlg;
  host.ExpectDialog([](CDialog& d) {
    d.ClickButton(41);
    // An unknown id must be ignored too, leaving the dialog able to end with OK below.
    d.ClickButton(999);  // no such control
    d.ClickButton(IDOK);
    return d.GetModalResult();
  });
  dlg.DoModal();
  EXPECT_EQ(dlg.m_nApplied, 0);
}

// Follows one slider through moves beyond both ends, a page step, a line step and a new range: 150
// stops at 100, -4 at 0, a page down gives 20, a line up 19, and the range 30 to 40 lifts it to
// 30.
TEST(Dialog, SliderKeepsInsideItsRangeAndReportsEveryMove) {
  CScriptedHost host;
  ScopedHost installed(host);
  CTestDlg dlg;
  host.ExpectDialog([&dlg](CDialog& d) {
    CSliderCtrl* slider = d.GetSlider(30);
    EXPECT_EQ(slider->GetRangeMin(), 0);  // a fresh slider
    EXPECT_EQ(slider->GetRangeMax(), 100);
    EXPECT_EQ(slider->GetPos(), 0);
    d.MoveSlider(30, 150);
    EXPECT_EQ(slider->GetPos(), 100);
    d.MoveSlider(30, -4, TB_THUMBPOSITION);
    EXPECT_EQ(slider->GetPos(), 0);
    d.ScrollSlider(30, TB_PAGEDOWN);
    EXPECT_EQ(slider->GetPos(), 20);
    d.ScrollSlider(30, TB_LINEUP);
    EXPECT_EQ(slider->GetPos(), 19);
    // The low word is the minimum and the high word the maximum. Sent straight to the control, it
    // adds no scroll code to the list checked below.
    SendMessageA(slider->GetSafeHwnd(), TBM_SETRANGE, FALSE, MAKELPARAM(30, 40));
    EXPECT_EQ(slider->GetPos(), 30);  // a new range pulls the position in
    EXPECT_EQ(d.SendDlgItemMessage(30, TBM_GETRANGEMAX), 40);
    // The two moves report one code each, the first with the default TB_THUMBTRACK; each scroll
    // step is followed by TB_ENDTRACK.
    EXPECT_EQ(dlg.m_scrollCodes,
              (std::vector<UINT>{TB_THUMBTRACK, TB_THUMBPOSITION, TB_PAGEDOWN, TB_ENDTRACK, TB_LINEUP, TB_ENDTRACK}));
    d.PressEscape();
    return d.GetModalResult();
  });
  dlg.DoModal();
}

TEST(Dialog, ObserverHearsChangedControlsAndTheEnd) {
  struct Observer : CDialogObserver {
    std::vector<int> changed;
    INT_PTR ended = 0;
    void ControlChanged(CDialog&, CWnd& control) override { changed.push_back(control.GetDlgCtrlID()); }
    void DialogEnded(CDialog&, INT_PTR result) override { ended = result; }
  } observer;
  CScriptedHost host;
  ScopedHost installed(host);
  CTestDlg dlg;
  host.ExpectDialog([&observer](CDialog& d) {
    // Attached once the dialog is already loaded, so the initial checking of button 11 is not
    // among the changes.
    d.SetObserver(&observer);
    d.SetDlgItemText(31, "new");
    d.SetDlgItemText(31, "new");  // unchanged: no news
    d.ClickButton(10);            // 10 checked, then 11 unchecked
    d.ClickButton(IDOK);
    // Detached before the action returns, so the IDOK checked below must have been reported during
    // the click on OK.
    d.SetObserver(nullptr);
    return d.GetModalResult();
  });
  dlg.DoModal();
  EXPECT_EQ(observer.changed, (std::vector<int>{31, 10, 11}));
  EXPECT_EQ(observer.ended, IDOK);
  // The control's text can still be read after the dialog has ended.
  EXPECT_EQ(dlg.GetDlgItemText(31).str(), "new");
}

// With no action queued, the host notes one surprise and returns IDCANCEL, so nothing is saved.
// The dialog still counts as shown, because the host counts before it looks in its queue.
TEST(Dialog, HostThatGivesUpCancels) {
  CScriptedHost host;
  ScopedHost installed(host);
  CTestDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);  // nobody scripted an answer
  EXPECT_EQ(host.Failures().size(), 1u);
  EXPECT_EQ(dlg.m_nFirst, 1);
  EXPECT_EQ(host.DialogsShown(), 1);
}

TEST(Dialog, ModelsFollowTheTemplate) {
  CScriptedHost host;
  ScopedHost installed(host);
  CTestDlg dlg;
  host.ExpectDialog([](CDialog& d) {
    // Controls keep the template's order, which lets the loop pair them by index.
    EXPECT_EQ(d.Controls().size(), kTestTemplate.controls.size());
    for (size_t i = 0; i < d.Controls().size(); ++i) {
      const CWnd& control = *d.Controls()[i];
      const DialogControlTemplate& item = kTestTemplate.controls[i];
      EXPECT_EQ(control.GetDlgCtrlID(), item.id);
      EXPECT_EQ(control.GetClassName(), item.windowClass);
      EXPECT_EQ(control.GetText(), item.text);
      EXPECT_EQ(control.GetParent(), &d);
      EXPECT_EQ(control.m_cx, item.cx);
    }
    EXPECT_FALSE(d.GetDlgItem(41)->IsWindowEnabled());
    EXPECT_EQ(d.GetText(), "Test");
    // Any member finds its whole group, not just the first: 21 gives 20 and 21. The push button 40
    // belongs to none.
    EXPECT_EQ(d.RadioGroup(21).size(), 2u);
    EXPECT_TRUE(d.RadioGroup(40).empty());
    // Nothing was clicked here, so the action names the result itself.
    return INT_PTR{IDCANCEL};
  });
  dlg.DoModal();
}

}  // namespace
