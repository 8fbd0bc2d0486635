/*
 * Wraps Qt's basic input and display widgets as the program's own controls. Each constructor
 * creates the Qt widget under its parent, places it, hands it to the Widget base, and then fetches
 * it back to finish the setup. The reading and setting methods look the widget up at each call and
 * fall back to a zero, false or empty value, or do nothing, when it is gone. User actions travel
 * the other way, from Qt signals to the optional handler members.
 */
#include "platform/controls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "platform/qt/native_widget.h"

namespace ostrel::platform {

namespace {

// The bounds are relative to the parent. Qt does not show a child added to an already visible
// parent by itself, hence the explicit show.
template <typename T>
T* Place(T* widget, Bounds bounds) {
  widget->setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
  widget->show();  // shown with its parent
  return widget;
}

// The cast is unchecked: T must be the class that the control's constructor created. A null widget
// stays null.
template <typename T>
T* As(const Widget& widget) {
  return static_cast<T*>(QtWidgetOf(widget));
}

}  // namespace

GroupBox::GroupBox(Widget& parent, Bounds bounds, const std::string& caption)
    : Widget(WrapNative(Place(new QGroupBox(ToQt(caption), QtWidgetOf(parent)), bounds))) {
  QtWidgetOf(*this)->setFocusPolicy(Qt::NoFocus);
}

Label::Label(Widget& parent, Bounds bounds, const std::string& text, Colour text_colour)
    : Widget(WrapNative(Place(new QLabel(ToQt(text), QtWidgetOf(parent)), bounds))) {
  auto* label = As<QLabel>(*this);
  // Like a classic label: text from the top-left corner, cut at the edges.
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(false);
  label->setFocusPolicy(Qt::NoFocus);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(text_colour.red, text_colour.green, text_colour.blue));
  label->setPalette(palette);
}

// Reads back the palette entry that the constructor set.
Colour Label::TextColour() const {
  auto* label = As<QLabel>(*this);
  if (!label) return {};
  const QColor c = label->palette().color(QPalette::WindowText);
  return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
          static_cast<std::uint8_t>(c.blue())};
}

HorizontalSlider::HorizontalSlider(Widget& parent, Bounds bounds, int minimum, int maximum, int position)
    : Widget(WrapNative(Place(new QSlider(Qt::Horizontal, QtWidgetOf(parent)), bounds))) {
  auto* slider = As<QSlider>(*this);
  // The range comes first because setValue clamps to the current one. With Qt's initial range of 0
  // to 99, a position of 150 set before a range of 0 to 200 would end up as 99.
  slider->setRange(minimum, maximum);
  slider->setValue(position);
  slider->setFocusPolicy(Qt::StrongFocus);
  // Connected after the initial value is set, so construction never calls the handler. The lambda
  // holds `this`, so this object must stay in place for as long as the slider can emit.
  QObject::connect(slider, &QSlider::valueChanged, slider, [this](int) {
    if (OnPositionChanged) OnPositionChanged();
  });
}

int HorizontalSlider::Position() const {
  auto* slider = As<QSlider>(*this);
  return slider ? slider->value() : 0;
}

// Clamped to the range. A change calls OnPositionChanged just as a drag does; setting the present
// value does not.
void HorizontalSlider::SetPosition(int position) {
  if (auto* slider = As<QSlider>(*this)) slider->setValue(position);
}

int HorizontalSlider::Minimum() const {
  auto* slider = As<QSlider>(*this);
  return slider ? slider->minimum() : 0;
}

int HorizontalSlider::Maximum() const {
  auto* slider = As<QSlider>(*this);
  return slider ? slider->maximum() : 0;
}

CheckBox::CheckBox(Widget& parent, Bounds bounds, const std::string& caption, bool ticked)
    : Widget(WrapNative(Place(new QCheckBox(ToQt(caption), QtWidgetOf(parent)), bounds))) {
  auto* box = As<QCheckBox>(*this);
  box->setChecked(ticked);
  box->setFocusPolicy(Qt::StrongFocus);
  // Qt emits clicked for a user's click but not for setChecked, so SetTicked does not call
  // OnClicked.
  QObject::connect(box, &QCheckBox::clicked, box, [this](bool) {
    if (OnClicked) OnClicked();
  });
}

bool CheckBox::IsTicked() const {
  auto* box = As<QCheckBox>(*this);
  return box && box->isChecked();
}

void CheckBox::SetTicked(bool ticked) {
  if (auto* box = As<QCheckBox>(*this)) box->setChecked(ticked);
}

// Qt makes radio buttons with the same parent exclusive, so the parent defines the group. If two
// are created selected, the later one wins.
RadioButton::RadioButton(Widget& parent, Bounds bounds, const std::string& caption, bool selected)
    : Widget(WrapNative(Place(new QRadioButton(ToQt(caption), QtWidgetOf(parent)), bounds))) {
  auto* button = As<QRadioButton>(*this);
  button->setChecked(selected);
  button->setFocusPolicy(Qt::StrongFocus);
}

bool RadioButton::IsSelected() const {
  auto* button = As<QRadioButton>(*this);
  return button && button->isChecked();
}

// Also deselects the other buttons under the same parent.
void RadioButton::Select() {
  if (auto* button = As<QRadioButton>(*this)) button->setChecked(true);
}

PushButton::PushButton(Widget& parent, Bounds bounds, const std::string& caption)
    : Widget(WrapNative(Place(new QPushButton(ToQt(caption), QtWidgetOf(parent)), bounds))) {
  auto* button = As<QPushButton>(*this);
  button->setFocusPolicy(Qt::StrongFocus);
  // Keeps the button from becoming a dialog's default button, the one Enter presses, just by
  // having the focus.
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, button, [this](bool) {
    if (OnClicked) OnClicked();
  });
}

}  // namespace ostrel::platform
