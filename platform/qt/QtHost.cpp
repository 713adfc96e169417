#include "platform/qt/QtHost.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "platform/FileDialog.h"
#include "platform/dialog/Dialog.h"
#include "platform/qt/Frame.h"
#include "platform/qt/ListBox.h"
#include "platform/qt/QtText.h"
#include "platform/qt/Resources.h"
#include "platform/qt/WinApp.h"

namespace {

constexpr UINT kTypeMask = 0x0000000F;
constexpr UINT kIconMask = 0x000000F0;
constexpr UINT kOkCancel = 0x00000001;
constexpr UINT kYesNoCancel = 0x00000003;
constexpr UINT kYesNo = 0x00000004;
constexpr UINT kIconQuestion = 0x00000020;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;
constexpr DWORD kNoPrefix = 0x0080;  // SS_NOPREFIX: the label shows '&' as it is

}  // namespace

QWidget* CQtHost::OwnerWindow() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd) {
    if (auto* frame = dynamic_cast<CFrameWnd*>(app->m_pMainWnd)) return frame->GetWidget();
  }
  return QApplication::activeWindow();
}

int CQtHost::MessageBox(const char* text, const char* caption, UINT style) {
  // A box carries the icon it asks for and no other: the program's reports (the statistics after
  // a save, the decoding time) are plain boxes. Only a question without an icon gets the
  // question mark.
  if (!caption && (style & kIconMask) == 0) {
    const UINT type = style & kTypeMask;
    if (type == kYesNo || type == kYesNoCancel) style |= kIconQuestion;
  }
  QMessageBox box(OwnerWindow());
  box.setWindowTitle(QtText(caption ? caption : AfxGetAppTitle()));
  box.setTextFormat(Qt::PlainText);
  box.setText(QtText(text));
  switch (style & kIconMask) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case kIconQuestion: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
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

namespace qthost {

QList<FileFilter> ParseFilter(const std::string& filter) {
  QList<FileFilter> entries;
  const QStringList parts = QtText(filter).split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty() && parts[i + 1].isEmpty()) break;  // the closing "||"
    FileFilter entry;
    entry.description = parts[i];
    for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString trimmed = pattern.trimmed();
      entry.patterns << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
    }
    entries << entry;
  }
  return entries;
}

QString NameFilter(const FileFilter& filter) {
  // Qt reads the patterns from the parentheses at the end; a description that shows its own
  // patterns there gives way to the translated ones.
  QString description = filter.description;
  static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
  description.remove(trailingPatterns);
  return description + QStringLiteral(" (") + filter.patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QFont TemplateFont(const DialogTemplate& dialogTemplate) {
  // "System" and the Song typefaces are not found on Linux; a CJK sans font shows the same texts.
  static const char* const kCandidates[] = {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Droid Sans Fallback"};
  QFont font = QApplication::font();
  const QStringList families = QFontDatabase::families();
  const QString named = QtText(dialogTemplate.fontName);
  if (families.contains(named, Qt::CaseInsensitive)) {
    font.setFamily(named);
  } else {
    for (const char* candidate : kCandidates) {
      if (families.contains(QLatin1String(candidate), Qt::CaseInsensitive)) {
        font.setFamily(QLatin1String(candidate));
        break;
      }
    }
  }
  // Points at the 96 dots per inch that the templates were laid out for.
  const int points = dialogTemplate.fontPointSize > 0 ? dialogTemplate.fontPointSize : 9;
  font.setPixelSize((points * 96 + 36) / 72);
  return font;
}

DialogUnits DialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int width = (metrics.horizontalAdvance(sample) / 26 + 1) / 2;
  return DialogUnits{width > 0 ? width : 1, metrics.height() > 0 ? metrics.height() : 1};
}

}  // namespace qthost

INT_PTR CQtHost::DoModalFileDialog(CFileDialog& dialog) {
  QFileDialog fileDialog(OwnerWindow(), QtText(dialog.m_bOpenFileDialog ? "打开" : "另存为"));
  fileDialog.setOption(QFileDialog::DontUseNativeDialog);
  fileDialog.setAcceptMode(dialog.m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  const bool mustExist = dialog.m_bOpenFileDialog && (dialog.m_dwFlags & OFN_FILEMUSTEXIST) != 0;
  fileDialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!dialog.m_bOpenFileDialog && (dialog.m_dwFlags & OFN_OVERWRITEPROMPT) == 0) {
    fileDialog.setOption(QFileDialog::DontConfirmOverwrite);
  }
  QStringList nameFilters;
  for (const qthost::FileFilter& entry : qthost::ParseFilter(dialog.m_strFilter)) nameFilters << qthost::NameFilter(entry);
  if (!nameFilters.isEmpty()) fileDialog.setNameFilters(nameFilters);
  if (!dialog.m_strDefExt.empty()) fileDialog.setDefaultSuffix(QtText(dialog.m_strDefExt));
  if (!dialog.m_strFileName.empty()) fileDialog.selectFile(QtPath(dialog.m_strFileName));
  if (fileDialog.exec() != QDialog::Accepted) return IDCANCEL;
  const QStringList chosen = fileDialog.selectedFiles();
  if (chosen.isEmpty()) return IDCANCEL;
  dialog.m_strPathName = FromQtPath(chosen.first());
  return IDOK;
}

namespace {

// A trackbar's keys as Windows has them: Left, Up and Page Up move towards the minimum, Right,
// Down and Page Down towards the maximum, Home and End to the ends. (Qt's slider takes Up and
// Page Up towards the maximum.)
class TrackBarWidget : public QSlider {
 public:
  TrackBarWidget(QWidget* parent, std::function<void(UINT)> scroll)
      : QSlider(Qt::Horizontal, parent), m_scroll(std::move(scroll)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Left:
      case Qt::Key_Up: m_scroll(TB_LINEUP); break;
      case Qt::Key_Right:
      case Qt::Key_Down: m_scroll(TB_LINEDOWN); break;
      case Qt::Key_PageUp: m_scroll(TB_PAGEUP); break;
      case Qt::Key_PageDown: m_scroll(TB_PAGEDOWN); break;
      case Qt::Key_Home: m_scroll(TB_TOP); break;
      case Qt::Key_End: m_scroll(TB_BOTTOM); break;
      default: QSlider::keyPressEvent(event); return;
    }
    event->accept();
  }

 private:
  std::function<void(UINT)> m_scroll;
};

// A radio button's arrow keys move to the previous or next button of its group and check it,
// as in a dialog of Windows. (Qt's would move the focus to any neighbouring button.)
class RadioWidget : public QRadioButton {
 public:
  RadioWidget(QWidget* parent, std::function<void(int)> step) : QRadioButton(parent), m_step(std::move(step)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Up:
      case Qt::Key_Left: m_step(-1); break;
      case Qt::Key_Down:
      case Qt::Key_Right: m_step(1); break;
      default: QRadioButton::keyPressEvent(event); return;
    }
    event->accept();
  }

 private:
  std::function<void(int)> m_step;
};

// A dialog on screen: one widget per control model, kept in step with the models; the user's
// actions go to the dialog, which decides what they do.
class DialogWindow : public QDialog, public CDialogObserver {
 public:
  DialogWindow(CDialog& dialog, QWidget* parent) : QDialog(parent), m_dialog(dialog) {
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    const DialogTemplate* dialogTemplate = dialog.GetTemplate();
    setFont(qthost::TemplateFont(*dialogTemplate));
    m_units = qthost::DialogBaseUnits(font());
    setWindowTitle(QtText(dialog.GetText()));
    setFixedSize(m_units.ToPixelsX(dialogTemplate->cx), m_units.ToPixelsY(dialogTemplate->cy));
    for (const auto& control : dialog.Controls()) AddControl(*control);
    for (const auto& control : dialog.Controls()) Refresh(*control);
    // A label's "&x" moves the focus to the control after it, as Alt+x.
    const auto& controls = dialog.Controls();
    for (size_t i = 0; i + 1 < controls.size(); ++i) {
      auto* label = qobject_cast<QLabel*>(m_widgets[controls[i].get()].data());
      QWidget* next = m_widgets[controls[i + 1].get()].data();
      if (label && next && label->pixmap().isNull() && (controls[i]->GetStyle() & kNoPrefix) == 0 &&
          label->text().contains(QLatin1Char('&'))) {
        label->setTextFormat(Qt::AutoText);
        label->setBuddy(next);
      }
    }
    // Frames stay behind the controls they surround.
    for (QGroupBox* frame : findChildren<QGroupBox*>()) frame->lower();
    dialog.SetObserver(this);
  }
  ~DialogWindow() override { m_dialog.SetObserver(nullptr); }

  void ControlChanged(CDialog& /*dialog*/, CWnd& control) override { Refresh(control); }
  void DialogEnded(CDialog& /*dialog*/, INT_PTR result) override { done(static_cast<int>(result)); }

  INT_PTR Run() {
    if (m_dialog.IsEnded()) return m_dialog.GetModalResult();
    exec();
    return m_dialog.IsEnded() ? m_dialog.GetModalResult() : IDCANCEL;
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Escape: m_dialog.PressEscape(); return;
      case Qt::Key_Return:
      case Qt::Key_Enter: m_dialog.PressEnter(); return;
      default: QDialog::keyPressEvent(event);
    }
  }
  void closeEvent(QCloseEvent* event) override {
    if (!m_dialog.IsEnded()) m_dialog.CloseBox();
    if (m_dialog.IsEnded()) {
      event->accept();
    } else {
      event->ignore();
    }
  }
  // QDialog's own Escape and Enter handling is replaced by the dialog's.
  void reject() override {
    if (m_dialog.IsEnded()) QDialog::reject();
  }
  void accept() override {
    if (m_dialog.IsEnded()) QDialog::accept();
  }

 private:
  QRect Place(const CWnd& control) const {
    return QRect(m_units.ToPixelsX(control.m_x), m_units.ToPixelsY(control.m_y), m_units.ToPixelsX(control.m_cx),
                 m_units.ToPixelsY(control.m_cy));
  }

  void AddControl(CWnd& control) {
    QWidget* widget = nullptr;
    const int id = control.GetDlgCtrlID();
    const DWORD style = control.GetStyle();
    if (auto* button = dynamic_cast<CButton*>(&control)) {
      const DWORD kind = style & BS_TYPEMASK;
      if (button->IsGroupBox()) {
        widget = new QGroupBox(this);
      } else if (button->IsRadioButton()) {
        auto* radio = new RadioWidget(this, [this, &control](int direction) { StepInGroup(control, direction); });
        radio->setAutoExclusive(false);
        connect(radio, &QRadioButton::clicked, this, [this, id] { Click(id); });
        widget = radio;
      } else if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) {
        auto* push = new QPushButton(this);
        // A push button with the focus takes Enter itself; elsewhere Enter means the default one.
        push->setAutoDefault(true);
        push->setDefault(kind == BS_DEFPUSHBUTTON);
        connect(push, &QPushButton::clicked, this, [this, id] { Click(id); });
        widget = push;
      } else {
        auto* check = new QRadioButton(this);
        connect(check, &QRadioButton::clicked, this, [this, id] { Click(id); });
        widget = check;
      }
    } else if (auto* slider = dynamic_cast<CSliderCtrl*>(&control)) {
      auto* qslider = new TrackBarWidget(this, [this, id](UINT code) { ScrollSlider(id, code); });
      qslider->setTickPosition(QSlider::NoTicks);
      qslider->setTracking(true);
      connect(qslider, &QSlider::actionTriggered, this, [this, id, qslider](int action) { SliderAction(id, qslider, action); });
      connect(qslider, &QSlider::sliderReleased, this,
              [this, id, qslider] { m_dialog.MoveSlider(id, qslider->sliderPosition(), TB_THUMBPOSITION); });
      widget = qslider;
      (void)slider;
    } else if (control.GetClassName() == WC_STATIC && (style & 0x1F) == res::SS_ICON) {
      auto* label = new QLabel(this);
      label->setPixmap(LoadIconPixmap(res::IconIdFromName(control.GetText()), 32));
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->move(Place(control).topLeft());
      label->resize(32, 32);
      m_widgets[&control] = label;
      return;
    } else if (control.GetClassName() == WC_STATIC) {
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      widget = label;
    } else if (auto* list = dynamic_cast<IListBoxOwner*>(&m_dialog); list && control.GetClassName() == "ListBox") {
      auto* qlist = new QListWidget(this);
      for (const std::string& item : list->ListItems(id)) qlist->addItem(QtText(item));
      qlist->setCurrentRow(list->GetCurSel(id));
      connect(qlist, &QListWidget::currentRowChanged, this, [list, id](int row) { list->SetCurSel(id, row); });
      connect(qlist, &QListWidget::itemDoubleClicked, this, [this, list, id] { list->DoubleClicked(id); });
      widget = qlist;
    } else {
      return;
    }
    widget->setGeometry(Place(control));
    widget->setObjectName(QStringLiteral("control%1").arg(id));
    m_widgets[&control] = widget;
  }

  void Refresh(CWnd& control) {
    const auto it = m_widgets.find(&control);
    if (it == m_widgets.end() || !it->second) return;
    QWidget* widget = it->second;
    const QSignalBlocker blocker(widget);
    widget->setEnabled(control.IsWindowEnabled());
    const QString text = QtText(control.GetText());
    if (auto* push = qobject_cast<QPushButton*>(widget)) {
      push->setText(text);
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
      radio->setText(text);
      radio->setChecked(static_cast<CButton&>(control).GetCheck() == BST_CHECKED);
    } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
      frame->setTitle(text);
    } else if (auto* qslider = qobject_cast<QSlider*>(widget)) {
      const auto& slider = static_cast<CSliderCtrl&>(control);
      qslider->setRange(slider.GetRangeMin(), slider.GetRangeMax());
      qslider->setSingleStep(slider.GetLineSize() > 0 ? slider.GetLineSize() : 1);
      qslider->setPageStep(slider.GetPageSize() > 0 ? slider.GetPageSize() : 1);
      qslider->setValue(slider.GetPos());
      qslider->setSliderPosition(slider.GetPos());
    } else if (auto* label = qobject_cast<QLabel*>(widget); label && label->pixmap().isNull()) {
      label->setText(text);
    }
  }

  void Click(int id) {
    m_dialog.ClickButton(id);
    // A click the dialog refused (a disabled button, a radio already checked) leaves the widget
    // as the model says.
    for (const auto& control : m_dialog.Controls()) {
      if (control->GetDlgCtrlID() == id) Refresh(*control);
    }
  }

  // The group of a control runs from the nearest control at or before it with WS_GROUP to the
  // next one with WS_GROUP; the step goes round its enabled radio buttons.
  void StepInGroup(const CWnd& from, int direction) {
    const auto& controls = m_dialog.Controls();
    const auto at = std::find_if(controls.begin(), controls.end(), [&](const auto& c) { return c.get() == &from; });
    if (at == controls.end()) return;
    auto first = at;
    while (first != controls.begin() && ((*first)->GetStyle() & WS_GROUP) == 0) --first;
    auto last = at + 1;
    while (last != controls.end() && ((*last)->GetStyle() & WS_GROUP) == 0) ++last;
    std::vector<CWnd*> radios;
    for (auto it = first; it != last; ++it) {
      const auto* button = dynamic_cast<const CButton*>(it->get());
      if (button && button->IsRadioButton() && (*it)->IsWindowEnabled()) radios.push_back(it->get());
    }
    const auto self = std::find(radios.begin(), radios.end(), &from);
    if (self == radios.end() || radios.size() < 2) return;
    const int count = static_cast<int>(radios.size());
    const int index = static_cast<int>(self - radios.begin());
    CWnd* next = radios[static_cast<size_t>(((index + direction) % count + count) % count)];
    if (QWidget* widget = m_widgets[next].data()) widget->setFocus(Qt::TabFocusReason);
    Click(next->GetDlgCtrlID());
  }

  void ScrollSlider(int id, UINT code) {
    m_dialog.ScrollSlider(id, code);
    if (CSliderCtrl* slider = m_dialog.GetSlider(id)) {
      if (auto* qslider = qobject_cast<QSlider*>(m_widgets[slider].data())) qslider->setSliderPosition(slider->GetPos());
    }
  }

  void SliderAction(int id, QSlider* qslider, int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: m_dialog.ScrollSlider(id, TB_LINEDOWN); break;
      case QAbstractSlider::SliderSingleStepSub: m_dialog.ScrollSlider(id, TB_LINEUP); break;
      case QAbstractSlider::SliderPageStepAdd: m_dialog.ScrollSlider(id, TB_PAGEDOWN); break;
      case QAbstractSlider::SliderPageStepSub: m_dialog.ScrollSlider(id, TB_PAGEUP); break;
      case QAbstractSlider::SliderToMinimum: m_dialog.ScrollSlider(id, TB_TOP); break;
      case QAbstractSlider::SliderToMaximum: m_dialog.ScrollSlider(id, TB_BOTTOM); break;
      case QAbstractSlider::SliderMove: m_dialog.MoveSlider(id, qslider->sliderPosition(), TB_THUMBTRACK); break;
      default: break;
    }
    // The model's position wins over what the widget computed.
    if (CSliderCtrl* slider = m_dialog.GetSlider(id)) qslider->setSliderPosition(slider->GetPos());
  }

  CDialog& m_dialog;
  qthost::DialogUnits m_units{1, 1};
  std::map<const CWnd*, QPointer<QWidget>> m_widgets;
};

}  // namespace

INT_PTR CQtHost::DoModalDialog(CDialog& dialog) {
  if (!dialog.GetTemplate()) return -1;
  DialogWindow window(dialog, OwnerWindow());
  return window.Run();
}
