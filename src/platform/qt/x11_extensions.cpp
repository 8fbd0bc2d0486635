#include "platform/qt/x11_extensions.h"

#include <QGuiApplication>

#include <cstdio>

// Xlib last: its macros clash with Qt names.
#include "platform/qt/x11_display.h"
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>

namespace ostrel::platform::x11 {
bool HasShapeExtension() {
  // Asked on every call: Xlib keeps the answer per display, and a test may
  // run several application objects one after another.
  Display* display = ToolkitDisplay();
  int event_base = 0;
  int error_base = 0;
  return display != nullptr && XShapeQueryExtension(display, &event_base, &error_base);
}

void ReportMissingExtensions() {
  Display* display = ToolkitDisplay();
  if (display == nullptr) return;
  if (!XShmQueryExtension(display)) {
    std::fputs("ostrel-gif-maker: X 服务器没有 MIT-SHM 扩展：录象改经 X 连接读取屏幕，大区域录象会更慢。\n", stderr);
  }
  if (!HasShapeExtension()) {
    std::fputs("ostrel-gif-maker: X 服务器没有 SHAPE 扩展：选择层和角标显示为完整的矩形窗口，不能让鼠标穿过。\n", stderr);
  }
}

}  // namespace ostrel::platform::x11
