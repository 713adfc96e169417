#include "platform/qt/QtMessageBox.h"

#include <QMessageBox>
#include <QPushButton>
#include <map>

#include "platform/Host.h"
#include "platform/qt/QtText.h"

namespace {

constexpr UINT kTypeMask = 0x0000000F;
constexpr UINT kIconMask = 0x000000F0;
constexpr UINT kOkCancel = 0x00000001;
constexpr UINT kYesNoCancel = 0x00000003;
constexpr UINT kYesNo = 0x00000004;
constexpr UINT kIconQuestion = 0x00000020;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

}  // namespace

int ShowQtMessageBox(QWidget* owner, const char* text, const char* caption, UINT style) {
  // A box carries the icon it asks for and no other: the program's reports (the statistics after
  // a save, the decoding time) are plain boxes. Only a question without an icon gets the
  // question mark.
  if (!caption && (style & kIconMask) == 0) {
    const UINT type = style & kTypeMask;
    if (type == kYesNo || type == kYesNoCancel) style |= kIconQuestion;
  }
  QMessageBox box(owner);
  box.setWindowTitle(QtText(caption ? caption : AfxGetAppTitle()));
  box.setTextFormat(Qt::PlainText);
  box.setText(QtText(text));
  switch (style & kIconMask) {
    case MB_ICONHAND:
      box.setIcon(QMessageBox::Critical);
      break;
    case kIconQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONEXCLAMATION:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONASTERISK:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  std::map<QAbstractButton*, int> results;
  auto add = [&](QMessageBox::StandardButton button, int result) { results[box.addButton(button)] = result; };
  switch (style & kTypeMask) {
    case kOkCancel:
      add(QMessageBox::Ok, IDOK);
      add(QMessageBox::Cancel, IDCANCEL);
      break;
    case kYesNoCancel:
      add(QMessageBox::Yes, kIdYes);
      add(QMessageBox::No, kIdNo);
      add(QMessageBox::Cancel, IDCANCEL);
      break;
    case kYesNo:
      add(QMessageBox::Yes, kIdYes);
      add(QMessageBox::No, kIdNo);
      break;
    default:
      add(QMessageBox::Ok, IDOK);
      break;
  }
  box.exec();
  const auto it = results.find(box.clickedButton());
  if (it != results.end()) return it->second;
  // Escape or the close box: the cancel button where there is one, else the only button.
  return (style & kTypeMask) == 0 ? IDOK : IDCANCEL;
}
