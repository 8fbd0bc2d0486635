// Layered windows on X11.
//
// How each part of the layered style is shown on X11:
// - Opacity: the _NET_WM_WINDOW_OPACITY hint (set through QWidget's window
//   opacity, which writes alpha * 0xFFFFFFFF / 255). A compositing manager
//   blends the window with what lies below; without one the window is opaque.
//   Alpha 0 is also shown as an empty window shape, so such a window is
//   invisible and lets the mouse through on any server, compositor or not.
// - Colour key: the window's bounding shape leaves out every pixel of exactly
//   the key colour. The input region of a window is clipped by its bounding
//   shape, so those pixels also pass the mouse to the window below. The shape
//   is rebuilt from the widget's own rendering whenever it repaints.
// - Click-through: an empty input shape; a window not shown yet is also kept
//   away from the window manager's frames (see BypassWindowManager).
// - A clip to a picture's opaque pixels (shape.h) is a bounding shape too, so
//   it lives here with the others: it is the window's bounding shape whenever
//   no colour key asks for less.
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "platform/layered.h"
#include "platform/qt/x11_layered.h"
#include "platform/qt/x11_extensions.h"
#include "platform/shape.h"

// Xlib last: its macros clash with Qt names.
#include "platform/qt/x11_display.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace ostrel::platform {
namespace {

// Rectangles covering every pixel that differs from `key` (0x00RRGGBB), in
// the y-x banded order the shape extension accepts: runs of non-key pixels
// per row, with equal consecutive rows merged into one band.
std::vector<XRectangle> OpaqueRuns(const QImage& image, QRgb key) {
  std::vector<XRectangle> rects;
  std::vector<std::pair<int, int>> band;  // runs [x0, x1) of the current band
  std::vector<std::pair<int, int>> row;
  int band_top = 0;
  auto flush = [&](int bottom) {
    for (const auto& [x0, x1] : band) {
      rects.push_back({static_cast<short>(x0), static_cast<short>(band_top),
                       static_cast<unsigned short>(x1 - x0),
                       static_cast<unsigned short>(bottom - band_top)});
    }
  };
  const int width = image.width();
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    row.clear();
    int x = 0;
    while (x < width) {
      while (x < width && (line[x] & 0xFFFFFFu) == key) ++x;
      const int start = x;
      while (x < width && (line[x] & 0xFFFFFFu) != key) ++x;
      if (x > start) row.emplace_back(start, x);
    }
    if (y == 0 || row != band) {
      if (y > 0) flush(y);
      band = row;
      band_top = y;
    }
  }
  flush(image.height());
  return rects;
}

// Keeps one widget's shape in step with its style and its pixels.
class LayeredWindow : public QObject {
 public:
  explicit LayeredWindow(QWidget* widget) : QObject(widget), widget_(widget) {
    widget->installEventFilter(this);
    const WindowHandle handle = widget->winId();
    QObject::connect(widget, &QObject::destroyed, [handle] { ForgetExtendedStyle(handle); });
  }

  static LayeredWindow* Of(QWidget* widget) {
    LayeredWindow* found = Find(widget);
    return found != nullptr ? found : new LayeredWindow(widget);
  }

  static LayeredWindow* Find(QWidget* widget) {
    for (QObject* child : widget->children()) {
      if (auto* layered = dynamic_cast<LayeredWindow*>(child)) return layered;
    }
    return nullptr;
  }

  // Brings the shape in step with what the widget shows now, instead of
  // after the next paint.
  void ReshapeNow() {
    if (Keyed()) UpdateShapes();
  }

  int Clip(std::vector<XRectangle> rects) {
    clip_ = std::move(rects);
    clipped_ = true;
    last_rects_valid_ = false;
    return UpdateShapes() ? 1 : 0;
  }

  int Apply(const LayeredStyle& style) {
    style_ = style;
    const bool alpha_used = (style.flags & kLayeredAlpha) != 0;
    widget_->setWindowOpacity(alpha_used ? style.alpha / 255.0 : 1.0);
    last_rects_valid_ = false;
    return UpdateShapes() ? 1 : 0;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && Keyed()) {
      switch (event->type()) {
        case QEvent::UpdateRequest:
        case QEvent::Show:
        case QEvent::Resize:
          ScheduleReshape();
          break;
        default:
          break;
      }
    }
    return false;
  }

 private:
  bool Keyed() const { return (style_.flags & kLayeredColourKey) != 0 && !Invisible(); }
  bool Invisible() const { return (style_.flags & kLayeredAlpha) != 0 && style_.alpha == 0; }
  bool ClickThrough() const { return (style_.extended_style & kExStyleTransparent) != 0; }

  void ScheduleReshape() {
    if (reshape_pending_) return;
    reshape_pending_ = true;
    // After the paint that this event leads to.
    QTimer::singleShot(0, this, [this] {
      reshape_pending_ = false;
      UpdateShapes();
    });
  }

  bool UpdateShapes() {
    Display* display = ToolkitDisplay();
    if (display == nullptr) return false;
    const Window window = widget_->winId();
    // Without the SHAPE extension the window stays a whole rectangle (said
    // once at start-up); Xlib would complain about each request otherwise.
    if (x11::HasShapeExtension()) ApplyShapes(display, window);
    BypassWindowManager(display, window);
    XFlush(display);
    return true;
  }

  void ApplyShapes(Display* display, Window window) {
    if (Invisible()) {
      XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, nullptr, 0, ShapeSet,
                              YXBanded);
    } else if (Keyed()) {
      const QColor key(style_.colour_key & 0xFF, (style_.colour_key >> 8) & 0xFF,
                       (style_.colour_key >> 16) & 0xFF);
      QImage image = widget_->grab().toImage().convertToFormat(QImage::Format_RGB32);
      if (clipped_) CutOutsideClip(image, key.rgb());
      std::vector<XRectangle> rects = OpaqueRuns(image, key.rgb() & 0xFFFFFFu);
      if (!last_rects_valid_ || !SameRects(rects, last_rects_)) {
        XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, rects.data(),
                                static_cast<int>(rects.size()), ShapeSet, YXBanded);
        last_rects_ = std::move(rects);
        last_rects_valid_ = true;
      }
    } else if (clipped_) {
      XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, clip_.data(), static_cast<int>(clip_.size()),
                              ShapeSet, YXBanded);
    } else {
      XShapeCombineMask(display, window, ShapeBounding, 0, 0, 0, ShapeSet);
    }
    // The input region is clipped by the bounding shape, so keyed pixels pass
    // the mouse through already; click-through empties it altogether.
    ApplyInputShape(display, window, ClickThrough());
  }

  // A window manager puts a frame around the windows it manages, and a frame
  // made before the window was click-through takes the clicks meant to pass
  // through it. A click-through window that is not shown yet is therefore made
  // override-redirect, so no frame is ever put around it. (Override-redirect
  // takes effect at the next map; a window we made so gets its managed state
  // back when it stops being click-through while hidden.) A borderless window
  // that is already framed keeps its frame: the manager copies the window's
  // shapes to it.
  void BypassWindowManager(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return;
    const bool unmapped = attributes.map_state == IsUnmapped;
    if (!ClickThrough()) {
      if (made_override_redirect_ && unmapped) SetOverrideRedirect(display, window, false);
      return;
    }
    if (unmapped && !attributes.override_redirect) SetOverrideRedirect(display, window, true);
  }

  void SetOverrideRedirect(Display* display, Window window, bool on) {
    XSetWindowAttributes set{};
    set.override_redirect = on ? True : False;
    XChangeWindowAttributes(display, window, CWOverrideRedirect, &set);
    made_override_redirect_ = on;
  }

  static void ApplyInputShape(Display* display, Window window, bool empty) {
    if (empty) {
      XShapeCombineRectangles(display, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, YXBanded);
    } else {
      XShapeCombineMask(display, window, ShapeInput, 0, 0, 0, ShapeSet);
    }
  }

  // Paints every pixel outside the clip in the key colour, so the keyed
  // shape never reaches beyond the clip.
  void CutOutsideClip(QImage& image, QRgb key) const {
    QImage inside(image.size(), QImage::Format_RGB32);
    inside.fill(key);
    QPainter painter(&inside);
    for (const XRectangle& r : clip_) painter.drawImage(QRect(r.x, r.y, r.width, r.height), image, QRect(r.x, r.y, r.width, r.height));
    painter.end();
    image = std::move(inside);
  }

  static bool SameRects(const std::vector<XRectangle>& a, const std::vector<XRectangle>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width ||
          a[i].height != b[i].height) {
        return false;
      }
    }
    return true;
  }

  QWidget* widget_;
  LayeredStyle style_;
  bool reshape_pending_ = false;
  std::vector<XRectangle> last_rects_;
  bool last_rects_valid_ = false;
  bool made_override_redirect_ = false;
  std::vector<XRectangle> clip_;
  bool clipped_ = false;
};

}  // namespace

void ReshapeLayeredNow(QWidget* window) {
  if (window == nullptr) return;
  if (LayeredWindow* layered = LayeredWindow::Find(window)) layered->ReshapeNow();
}

int ClipToOpaquePixels(WindowHandle window, Size size, std::span<const Colour> pixels, Colour transparent) {
  if (window == 0 || ToolkitDisplay() == nullptr || size.width <= 0 || size.height <= 0 ||
      pixels.size() != static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height)) {
    return 0;
  }
  QWidget* widget = QWidget::find(static_cast<WId>(window));
  if (widget == nullptr || !widget->isWindow()) return 0;
  QImage image(size.width, size.height, QImage::Format_RGB32);
  for (int y = 0; y < size.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width; ++x) {
      const Colour c = pixels[static_cast<std::size_t>(y) * size.width + x];
      line[x] = qRgb(c.red, c.green, c.blue);
    }
  }
  const QRgb key = qRgb(transparent.red, transparent.green, transparent.blue) & 0xFFFFFFu;
  return LayeredWindow::Of(widget)->Clip(OpaqueRuns(image, key));
}

int SetLayeredWindowAttributes(WindowHandle window, const LayeredStyle& style) {
  if (window == 0 || ToolkitDisplay() == nullptr) return 0;
  QWidget* widget = QWidget::find(static_cast<WId>(window));
  if (widget == nullptr || !widget->isWindow()) return 0;
  return LayeredWindow::Of(widget)->Apply(style);
}

}  // namespace ostrel::platform
