/*
 * Puts a CDialog on screen as a Qt window and keeps the two in step, with the dialog's control
 * models as the only authority. Building runs in a fixed order: font, dialog units, one widget per
 * supported control, then a first copy of the state from models to widgets. User input travels
 * from a widget's signal to the dialog by control id, and the outcome comes back through
 * ControlChanged or an explicit refresh. Ending works the same way: keys and the close box only
 * ask the dialog, and the window closes when the dialog reports its end.
 */
#include "platform/qt/DialogWindow.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <map>
#include <vector>

#include "platform/dialog/Dialog.h"
#include "platform/qt/DialogFont.h"
#include "platform/qt/ListBox.h"
#include "platform/qt/QtResources.h"
#include "platform/qt/QtText.h"
#include "platform/qt/RadioWidget.h"
#include "platform/qt/TrackBarWidget.h"

namespace {

constexpr DWORD kNoPrefix = 0x0080;  // SS_NOPREFIX: the label shows '&' as it is

class DialogWindow : public QDialog, public CDialogObserver {
 public:
  // Font first, units second, controls third: Place needs m_units, and the units are measured from
  // the font. Texts must be filled in by Refresh before the label pass below, which looks for '&'
  // in them.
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
    // Only the control directly after a label can become its buddy, so the order of controls in
    // the template matters. Looking up a control that got no widget adds a null entry to the map,
    // which Refresh tolerates.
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
    // Registered last, when the widget map is complete. The destructor unregisters, since the
    // dialog outlives this window and would otherwise call a dead observer.
    dialog.SetObserver(this);
  }
  ~DialogWindow() override { m_dialog.SetObserver(nullptr); }

  void ControlChanged(CDialog& /*dialog*/, CWnd& control) override { Refresh(control); }
  // Calls done() directly, past the guarded accept() and reject(). The cast to int loses nothing
  // for the caller, because Run takes the result from the dialog and ignores what exec() returns.
  void DialogEnded(CDialog& /*dialog*/, INT_PTR result) override { done(static_cast<int>(result)); }

  // A dialog that ended before the window was shown must not enter exec(), since no further end
  // would come to leave the event loop.
  INT_PTR Run() {
    if (m_dialog.IsEnded()) return m_dialog.GetModalResult();
    exec();
    return m_dialog.IsEnded() ? m_dialog.GetModalResult() : IDCANCEL;
  }

 protected:
  // Escape and Enter stop here and do not reach QDialog, whose handling would close the window or
  // press a button without asking the dialog.
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Escape:
        m_dialog.PressEscape();
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        m_dialog.PressEnter();
        return;
      default:
        QDialog::keyPressEvent(event);
    }
  }
  // The dialog may decline to end on CloseBox, and then the event is ignored and the window stays.
  // A dialog that has already ended is not asked a second time.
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
  // Position and size are rounded separately. With baseX 7, x = 132 gives (924 + 2) / 4 = 231
  // pixels and cx = 41 gives (287 + 2) / 4 = 72.
  QRect Place(const CWnd& control) const {
    return QRect(m_units.ToPixelsX(control.m_x), m_units.ToPixelsY(control.m_y), m_units.ToPixelsX(control.m_cx),
                 m_units.ToPixelsY(control.m_cy));
  }

  // Creates the widget for one control and wires its signals, leaving text, check state and slider
  // values to Refresh. Widgets are children of this window, which deletes them. A control of an
  // unsupported kind gets no widget, and the later steps skip it.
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
        // All radio buttons share this window as parent, so Qt's own exclusivity would treat them
        // as one group across WS_GROUP borders. The dialog decides which one is checked.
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
      // With tracking on, a drag triggers SliderMove at each step, which SliderAction passes on as
      // TB_THUMBTRACK. Releasing the thumb sends the final TB_THUMBPOSITION.
      qslider->setTracking(true);
      connect(qslider, &QSlider::actionTriggered, this,
              [this, id, qslider](int action) { SliderAction(id, qslider, action); });
      connect(qslider, &QSlider::sliderReleased, this,
              [this, id, qslider] { m_dialog.MoveSlider(id, qslider->sliderPosition(), TB_THUMBPOSITION); });
      widget = qslider;
      (void)slider;
    } else if (control.GetClassName() == WC_STATIC && (style & 0x1F) == SS_ICON) {
      // The control's text names the icon and is not a caption. The label is a fixed 32 by 32
      // pixels whatever size the template gives, hence the early return before setGeometry.
      auto* label = new QLabel(this);
      label->setPixmap(LoadIconPixmap(IconIdFromName(control.GetText()), 32));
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
      // The row is set before the signals are connected, so showing the initial selection does not
      // call SetCurSel back on the dialog.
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

  // Copies one model into its widget. Safe to call for a control without a widget, where it does
  // nothing.
  void Refresh(CWnd& control) {
    const auto it = m_widgets.find(&control);
    if (it == m_widgets.end() || !it->second) return;
    QWidget* widget = it->second;
    // Without the blocker, setting the slider position could trigger SliderMove and send the
    // model's own value back to the dialog as if the user had dragged.
    const QSignalBlocker blocker(widget);
    widget->setEnabled(control.IsWindowEnabled());
    const QString text = QtText(control.GetText());
    if (auto* push = qobject_cast<QPushButton*>(widget)) {
      push->setText(text);
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
      radio->setText(text);
      // The cast holds because AddControl makes QRadioButton widgets for CButton models only.
      radio->setChecked(static_cast<CButton&>(control).GetCheck() == BST_CHECKED);
    } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
      frame->setTitle(text);
    } else if (auto* qslider = qobject_cast<QSlider*>(widget)) {
      const auto& slider = static_cast<CSliderCtrl&>(control);
      // The range goes first because Qt clamps a position to the current range: with the default 0
      // to 99, a position of 150 would end up as 99.
      qslider->setRange(slider.GetRangeMin(), slider.GetRangeMax());
      qslider->setSingleStep(slider.GetLineSize() > 0 ? slider.GetLineSize() : 1);
      qslider->setPageStep(slider.GetPageSize() > 0 ? slider.GetPageSize() : 1);
      qslider->setValue(slider.GetPos());
      // Icon labels are left out below, since setting a text on a QLabel removes its pixmap.
      qslider->setSliderPosition(slider.GetPos());
    } else if (auto* label = qobject_cast<QLabel*>(widget); label && label->pixmap().isNull()) {
      label->setText(text);
    }
  }

  // Qt has already toggled the widget when clicked arrives, so the refresh is needed even if the
  // model did not change.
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
    // If the starting control itself has WS_GROUP, the group begins there. The search for the end
    // starts one further on, so that same flag is not taken for the next group's start.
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
    // A disabled starting button is not among the candidates, and a lone button has nowhere to go;
    // both cases change nothing.
    if (self == radios.end() || radios.size() < 2) return;
    const int count = static_cast<int>(radios.size());
    const int index = static_cast<int>(self - radios.begin());
    // Adding count before the second remainder keeps the index from going negative. With three
    // buttons, index 0 and direction -1: -1 % 3 = -1, plus 3 is 2, so the step wraps to the last
    // one.
    CWnd* next = radios[static_cast<size_t>(((index + direction) % count + count) % count)];
    if (QWidget* widget = m_widgets[next].data()) widget->setFocus(Qt::TabFocusReason);
    Click(next->GetDlgCtrlID());
  }

  // Serves the scroll codes TrackBarWidget reports itself, beside the actions that come through
  // SliderAction.
  void ScrollSlider(int id, UINT code) {
    m_dialog.ScrollSlider(id, code);
    if (CSliderCtrl* slider = m_dialog.GetSlider(id)) {
      if (auto* qslider = qobject_cast<QSlider*>(m_widgets[slider].data()))
        qslider->setSliderPosition(slider->GetPos());
    }
  }

  // Translates Qt's slider actions to trackbar codes. Qt emits actionTriggered after adjusting
  // sliderPosition but before taking it over as the value, so the position set at the end of this
  // method is the one that counts.
  void SliderAction(int id, QSlider* qslider, int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd:
        m_dialog.ScrollSlider(id, TB_LINEDOWN);
        break;
      case QAbstractSlider::SliderSingleStepSub:
        m_dialog.ScrollSlider(id, TB_LINEUP);
        break;
      case QAbstractSlider::SliderPageStepAdd:
        m_dialog.ScrollSlider(id, TB_PAGEDOWN);
        break;
      case QAbstractSlider::SliderPageStepSub:
        m_dialog.ScrollSlider(id, TB_PAGEUP);
        break;
      case QAbstractSlider::SliderToMinimum:
        m_dialog.ScrollSlider(id, TB_TOP);
        break;
      case QAbstractSlider::SliderToMaximum:
        m_dialog.ScrollSlider(id, TB_BOTTOM);
        break;
      case QAbstractSlider::SliderMove:
        m_dialog.MoveSlider(id, qslider->sliderPosition(), TB_THUMBTRACK);
        break;
      default:
        break;
    }
    // The model's position wins over what the widget computed.
    if (CSliderCtrl* slider = m_dialog.GetSlider(id)) qslider->setSliderPosition(slider->GetPos());
  }

  CDialog& m_dialog;
  qthost::DialogUnits m_units{1, 1};
  // Keyed by the model's address, so the dialog must keep its controls in place while the window
  // exists. QPointer turns null if a widget is destroyed early.
  std::map<const CWnd*, QPointer<QWidget>> m_widgets;
};

}  // namespace

// The window lives on the stack for the length of the call, so the dialog has no observer left
// once this returns.
INT_PTR RunDialogWindow(CDialog& dialog, QWidget* owner) {
  DialogWindow window(dialog, owner);
  return window.Run();
}
