// Dialog templates 100 (About) and 145 (Usage).
#include "res/Resources.h"

namespace res {

namespace {

// DS_SETFONT goes with the typeface and point size that the templates below give after their
// titles; in a Windows dialog template those two fields count only with this style.
constexpr DWORD kDialogStyle = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD kIcon = WS_CHILD | WS_VISIBLE | SS_ICON;
// BS_DEFPUSHBUTTON lets Enter press the button wherever the focus is, and WS_TABSTOP lets Tab
// reach it.
constexpr DWORD kDefaultButton = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON;

// A label made here has the id IDC_STATIC, so labels cannot be told apart by id; text that must
// change at run time needs an id of its own. The callers pass string literals, which live as long
// as the program, as the static templates do.
DialogControlTemplate Label(const char* text, int x, int y, int cx, int cy) {
  return {WC_STATIC, IDC_STATIC, text, x, y, cx, cy, kLabel};
}

}  // namespace

// The template is built on the first call and the same object is returned from then on, so a
// caller may keep the reference. The icon control has no caption: its text field carries the name
// that IconName makes from the icon's id. When moving controls, keep them inside 254 x 130; the
// button, for instance, ends at 194 + 40 = 234 across and 98 + 14 = 112 down.
const DialogTemplate& AboutDialogTemplate() {
  static const DialogTemplate about{IDD_ABOUTBOX,
                                    "about Lumatra",
                                    "宋体",
                                    9,
                                    0,
                                    0,
                                    254,
                                    130,
                                    kDialogStyle,
                                    {
                                        Label("Two purposes of this demo:", 16, 27, 174, 8),
                                        Label("1. Show the capability of jpeg 2000 by Velquin", 22, 39, 196, 8),
                                        Label("2. Introduce the OrvoJpegLib to support .jpg and .jpp", 22, 51, 217, 10),
                                        Label("------------------------------------------------------", 16, 65, 220, 9),
                                        {WC_STATIC, IDC_STATIC, IconName(IDR_MAINFRAME), 204, 76, 16, 17, kIcon},
                                        {WC_BUTTON, IDOK, "ok", 194, 98, 40, 14, kDefaultButton},
                                    }};
  return about;
}

// Built once and shared, like the About template. The jpp label is narrower but twice as high as
// its neighbours, which leaves room for its text to wrap onto a second line: it covers 51 to 69,
// and the next label starts at 70. The icon starts at 170, just right of the labels, which end at
// 23 + 145 = 168.
const DialogTemplate& UsageDialogTemplate() {
  static const DialogTemplate usage{
      IDD_USAGE,
      "Usage",
      "宋体",
      10,
      0,
      0,
      206,
      135,
      kDialogStyle,
      {
          Label("1.Support five image formats:", 15, 21, 125, 10),
          Label("bmp：you should know, at least.", 23, 31, 145, 9),
          Label("jpg: most popular on web.", 23, 41, 145, 9),
          Label("jpp: using jpeg algorithm, but with smallest overhead.", 23, 51, 127, 18),
          Label("jpc：jpeg 2000 basic code stream.", 23, 70, 145, 9),
          Label("jp2；jpeg 2000 format.", 23, 80, 145, 9),
          {WC_STATIC, IDC_STATIC, IconName(IDI_USAGE), 170, 83, 14, 15, kIcon},
          Label("2.Please use Files/Save as to do image transcoding.", 15, 100, 135, 20),
          {WC_BUTTON, IDOK, "OK", 156, 105, 31, 11, kDefaultButton},
      }};
  return usage;
}

}  // namespace res
