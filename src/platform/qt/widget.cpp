/*
 * Implements the platform Widget on a QWidget that Qt may delete first, for instance along with
 * its parent. The methods look the pointer up on each call; once it is null, setters do nothing
 * and getters return false or empty values.
 */
#include "platform/widget.h"

#include "platform/qt/native_widget.h"

namespace ostrel::platform {

Widget::Widget(std::unique_ptr<NativeWidget> native) : native_(std::move(native)) {}

Widget::~Widget() {
  // Deferred: the C++ object may go away inside one of its own widget's
  // event handlers (a button whose click closes the form that holds it).
  if (QWidget* w = native_->widget.data()) {
    QObject::disconnect(w, nullptr, nullptr, nullptr);  // no handler of ours runs any more
    // Deletion waits for the event loop, so without this the widget would stay on screen until
    // then.
    w->hide();
    w->deleteLater();
  }
}

void Widget::SetEnabled(bool enabled) {
  if (QWidget* w = QtWidgetOf(*this)) w->setEnabled(enabled);
}

bool Widget::IsEnabled() const {
  QWidget* w = QtWidgetOf(*this);
  return w && w->isEnabled();
}

void Widget::SetVisible(bool visible) {
  if (QWidget* w = QtWidgetOf(*this)) w->setVisible(visible);
}

bool Widget::IsVisible() const {
  QWidget* w = QtWidgetOf(*this);
  return w && w->isVisible();
}

Bounds Widget::GetBounds() const {
  QWidget* w = QtWidgetOf(*this);
  if (!w) return {};
  // A window is measured with the window manager's frame, a child without one and relative to its
  // parent.
  const QRect frame = w->isWindow() ? w->frameGeometry() : w->geometry();
  return {frame.x(), frame.y(), frame.width(), frame.height()};
}

void Widget::SetBounds(Bounds bounds) {
  if (QWidget* w = QtWidgetOf(*this)) w->setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
}

std::string Widget::Caption() const {
  QWidget* w = QtWidgetOf(*this);
  if (!w) return {};
  if (w->isWindow()) return FromQt(w->windowTitle());
  // Looked up by property name, so no cast to a widget class is needed: buttons and labels have
  // "text", group boxes "title". An invalid QVariant means there is no such property.
  const QVariant text = w->property("text");
  if (text.isValid()) return FromQt(text.toString());
  const QVariant title = w->property("title");
  return title.isValid() ? FromQt(title.toString()) : std::string();
}

void Widget::SetCaption(const std::string& caption) {
  QWidget* w = QtWidgetOf(*this);
  if (!w) return;
  if (w->isWindow()) {
    w->setWindowTitle(ToQt(caption));
  } else if (w->property("text").isValid()) {
    w->setProperty("text", ToQt(caption));
  } else if (w->property("title").isValid()) {
    w->setProperty("title", ToQt(caption));
  }
}

bool Widget::Exists() const { return QtWidgetOf(*this) != nullptr; }

}  // namespace ostrel::platform
