/*
 * Describes three settings dialogs as data: a choice between two JPEG libraries, and two sliders
 * with a value label beside the OK button. A template is built on the first call of its function
 * and shared afterwards. The quality and ratio dialogs use the same ids for slider and label, so a
 * control must be looked up within its own dialog. The bounds appear in the captions alone; the
 * templates set no slider range.
 */
#include "res/dialogs/SettingsDialogs.h"

#include "platform/Types.h"

namespace {

constexpr DWORD kDialogStyle = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

}  // namespace

// WS_GROUP on the first radio button and its absence on the second make the two one group, in
// which choosing one clears the other. A control added after them would join that group unless it
// has WS_GROUP itself. The group box is just a frame, hence IDC_STATIC.
const DialogTemplate& OptionDialogTemplate() {
  static const DialogTemplate t{
      IDD_OPTION,
      "Option",
      "System",
      10,
      0,
      0,
      188,
      67,
      kDialogStyle,
      {
          {WC_BUTTON, IDOK, "OK", 130, 17, 30, 11, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
          {WC_BUTTON, IDCANCEL, "Cancel", 130, 37, 30, 11, kChild | WS_TABSTOP | BS_PUSHBUTTON},
          {WC_BUTTON, IDC_STATIC, "Choose lib for jpeg", 18, 14, 101, 40, kChild | BS_GROUPBOX},
          {WC_BUTTON, IDC_RADIO_IJG, "Use IJG jpeg lib", 27, 28, 71, 10,
           kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
          {WC_BUTTON, IDC_RADIO_ORVO, "Use OrvoJpegLib", 27, 39, 71, 10, kChild | WS_TABSTOP | BS_AUTORADIOBUTTON},
      }};
  return t;
}

// The title is split after \x8C because a hex escape takes in all the hex digits that follow:
// unsplit, "\x8C100" would be read as one oversized character. The value label starts empty.
const DialogTemplate& QualityDialogTemplate() {
  static const DialogTemplate t{
      IDD_QUALITY,
      "Set quality for jpeg with [1\xEF\xBC\x8C"
      "100]",  // full-width comma U+FF0C
      "System",
      10,
      0,
      0,
      155,
      51,
      kDialogStyle,
      {
          {WC_BUTTON, IDOK, "OK", 109, 26, 28, 11, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
          {TRACKBAR_CLASS, IDC_SLIDER, "", 14, 15, 123, 9, kChild | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS},
          {WC_STATIC, IDC_VALUE, "", 14, 27, 21, 10, kChild | SS_LEFT},
      }};
  return t;
}

// The split before "300]" is needed for the same reason as in the quality title; the colon's bytes
// end the string and need none.
const DialogTemplate& RatioDialogTemplate() {
  static const DialogTemplate t{
      IDD_RATIO,
      // full-width comma U+FF0C between the bounds, full-width colon U+FF1A at the end
      "Set compressing ratio for jpeg 2000 with [1\xEF\xBC\x8C"
      "300]\xEF\xBC\x9A",
      "System",
      10,
      0,
      0,
      166,
      48,
      kDialogStyle,
      {
          {WC_BUTTON, IDOK, "OK", 119, 24, 28, 11, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
          {TRACKBAR_CLASS, IDC_SLIDER, "", 14, 15, 135, 9, kChild | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS},
          {WC_STATIC, IDC_VALUE, "", 14, 27, 21, 10, kChild | SS_LEFT},
      }};
  return t;
}
