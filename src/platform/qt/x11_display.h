#pragma once
// Backend-internal: the toolkit's own Xlib connection, and a trap for the X
// errors that requests on other programs' windows can raise (those windows
// may vanish between two requests).
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>

namespace ostrel::platform {

// The toolkit's connection: requests on it are handled in order with the
// toolkit's own, and it lives as long as the application. Null without one.
inline Display* ToolkitDisplay() {
  // A cast that checks: unit tests may run with a plain core application.
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->display() : nullptr;
}

// Catches the X errors raised while it is alive instead of passing them to
// the handler installed before (the process-wide handler is swapped, which
// is fine: Xlib is only used from the GUI thread). Given a display, it waits
// for the server's answers to everything sent before it ends, so errors of
// requests without a reply are caught too.
class ScopedXErrorTrap {
 public:
  explicit ScopedXErrorTrap(Display* sync_on_exit = nullptr)
      : sync_on_exit_(sync_on_exit), previous_(XSetErrorHandler(&Record)) {
    caught_ = false;
  }
  ScopedXErrorTrap(const ScopedXErrorTrap&) = delete;
  ScopedXErrorTrap& operator=(const ScopedXErrorTrap&) = delete;
  ~ScopedXErrorTrap() {
    if (sync_on_exit_ != nullptr) XSync(sync_on_exit_, False);
    XSetErrorHandler(previous_);
  }
  bool Caught() const { return caught_; }

 private:
  static int Record(Display*, XErrorEvent*) {
    caught_ = true;
    return 0;
  }
  static inline bool caught_ = false;
  Display* sync_on_exit_;
  XErrorHandler previous_;
};

}  // namespace ostrel::platform
