/*
 * Queries and manipulates windows by id, with each function opening a connection of its own that
 * DisplayPtr closes on return. The two yes/no queries swap in an error handler that swallows
 * errors, because the window they ask about may be gone. That handler is global to the process, so
 * they put the previous one back before returning. The other functions leave the handler alone and
 * expect a window that exists.
 */
#include "support/x11_helpers.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace ostrel::test {

namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr Open() { return DisplayPtr(XOpenDisplay(nullptr)); }

// Xlib's default handler ends the process on an error such as BadWindow; with this one the failed
// call just returns 0.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool WindowExists(std::uint64_t window) {
  DisplayPtr display = Open();
  auto previous = XSetErrorHandler(IgnoreErrors);
  XWindowAttributes attributes;
  const bool exists = XGetWindowAttributes(display.get(), window, &attributes) != 0;
  // Waits for outstanding errors to arrive while IgnoreErrors is still installed.
  XSync(display.get(), False);
  XSetErrorHandler(previous);
  return exists;
}

bool IsShownOnScreen(std::uint64_t window) {
  DisplayPtr display = Open();
  auto previous = XSetErrorHandler(IgnoreErrors);
  XWindowAttributes attributes;
  const bool viewable = XGetWindowAttributes(display.get(), window, &attributes) != 0 &&
                        attributes.map_state == IsViewable;
  XSync(display.get(), False);
  XSetErrorHandler(previous);
  return viewable;
}

void MoveWindowExternally(std::uint64_t window, int x, int y) {
  DisplayPtr display = Open();
  // Moves the window manager's frame, if there is one, so the decorations travel with the window.
  XMoveWindow(display.get(), TopLevelFrame(window), x, y);
  XSync(display.get(), False);
}

void RequestClose(std::uint64_t window) {
  DisplayPtr display = Open();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display.get(), window, False, NoEventMask, &event);
  XSync(display.get(), False);
}

// Climbs parent by parent until the next one up is the root. If a query fails on the way, the id
// passed in is returned.
std::uint64_t TopLevelFrame(std::uint64_t window) {
  DisplayPtr display = Open();
  Window current = window;
  for (;;) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display.get(), current, &root, &parent, &children, &count)) return window;
    if (children) XFree(children);
    if (parent == root || parent == 0) return current;
    current = parent;
  }
}

void WindowSize(std::uint64_t window, int& width, int& height) {
  DisplayPtr display = Open();
  XWindowAttributes attributes{};
  XGetWindowAttributes(display.get(), window, &attributes);
  width = attributes.width;
  height = attributes.height;
}

void WindowOrigin(std::uint64_t window, int& x, int& y) {
  DisplayPtr display = Open();
  Window child = 0;
  x = y = 0;
  XTranslateCoordinates(display.get(), window, DefaultRootWindow(display.get()), 0, 0, &x, &y, &child);
}

}  // namespace ostrel::test
