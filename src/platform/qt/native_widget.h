#pragma once
// What a platform Widget holds on this backend: a guarded pointer to its
// QWidget (null once Qt has deleted it).
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "platform/cursor.h"
#include "platform/widget.h"

namespace ostrel::platform {

struct NativeWidget {
  QPointer<QWidget> widget;
};

inline QWidget* QtWidgetOf(const Widget& widget) { return widget.Native().widget.data(); }

// Takes ownership of a freshly made QWidget for a Widget subclass.
inline std::unique_ptr<NativeWidget> WrapNative(QWidget* widget) {
  auto native = std::make_unique<NativeWidget>();
  native->widget = widget;
  return native;
}

inline Qt::CursorShape ToQtCursor(CursorShape shape) {
  switch (shape) {
    case CursorShape::Crosshair:
      return Qt::CrossCursor;
    case CursorShape::Hand:
      return Qt::PointingHandCursor;
    case CursorShape::Arrow:
      break;
  }
  return Qt::ArrowCursor;
}

// A mouse event's position in the receiving widget's coordinates.
inline Point PointOf(const QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  return {p.x(), p.y()};
}

inline QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
inline std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace ostrel::platform
