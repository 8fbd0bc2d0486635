// Windows and controls at a point on X11.
//
// X alone knows windows, and most programs today draw all their controls
// inside one window. So a point is resolved in two steps:
// 1. The X windows: the top-level window at the point (a client window the
//    window manager framed, or an unmanaged one), then the deepest child
//    window inside it -- old toolkits give each control a window of its own.
//    A child that fills its parent wholly is not told apart from it (xterm's
//    text area is the whole of xterm).
// 2. When that leaves the client window itself, the accessibility bus is
//    asked for the smallest component at the point in that program's windows
//    -- or, for this program's own windows, the toolkit itself.
//    Such a component has no X window: it gets a handle of its own below,
//    which GetWindowRect and SnapshotWindow understand.
//
// GUI thread only; the toolkit's Xlib connection is used, as for captures.
#include <QWidget>

// Qt before Xlib: its macros clash with Qt names.
#include "platform/qt/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "platform/qt/atspi_lookup.h"
#include "platform/screen.h"
#include "platform/window_lookup.h"

namespace ostrel::platform {
namespace {

// Handles of accessible components carry this bit; X window ids never do
// (they fit in 29 bits).
constexpr WindowHandle kComponentBit = WindowHandle{1} << 62;

// The last few components found, by handle: enough for the pick mode, which
// asks about the component of its latest tick only.
struct ComponentTable {
  std::deque<std::pair<WindowHandle, Rect>> entries;
  WindowHandle next = 1;
  WindowHandle Add(const Rect& rect) {
    const WindowHandle handle = kComponentBit | next++;
    entries.emplace_back(handle, rect);
    if (entries.size() > 16) entries.pop_front();
    return handle;
  }
  std::optional<Rect> Find(WindowHandle handle) const {
    for (const auto& [h, rect] : entries) {
      if (h == handle) return rect;
    }
    return std::nullopt;
  }
};

ComponentTable& Components() {
  static ComponentTable table;
  return table;
}

Atom AtomNamed(Display* display, const char* name) { return XInternAtom(display, name, False); }

bool HasProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format,
                                        &items, &after, &data);
  if (data) XFree(data);
  return status == Success && type != None;
}

// Up to `count` 32-bit values of a CARDINAL property; empty when absent.
std::vector<long> Cardinals(Display* display, Window window, Atom property, long count) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  if (XGetWindowProperty(display, window, property, 0, count, False, XA_CARDINAL, &type, &format, &items, &after,
                         &data) == Success &&
      type == XA_CARDINAL && format == 32) {
    const auto* longs = reinterpret_cast<const long*>(data);
    values.assign(longs, longs + items);
  }
  if (data) XFree(data);
  return values;
}

struct Placed {
  Window window = 0;
  XWindowAttributes attributes{};
};

// Whether the pointer at (x, y), in the parent's coordinates, is on `child`:
// viewable, drawable, inside its border and inside its input shape.
bool TakesPoint(Display* display, Window child, int x, int y, XWindowAttributes& attributes) {
  if (!XGetWindowAttributes(display, child, &attributes)) return false;
  if (attributes.map_state != IsViewable || attributes.c_class != InputOutput) return false;
  const int bw = attributes.border_width;
  const int left = attributes.x, top = attributes.y;
  if (x < left || y < top || x >= left + attributes.width + 2 * bw || y >= top + attributes.height + 2 * bw) {
    return false;
  }
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(display, child, ShapeInput, &count, &ordering);
  if (rects == nullptr) return true;  // no shape extension: the whole window
  bool inside = false;
  const int cx = x - left - bw, cy = y - top - bw;  // shapes are relative to the inside origin
  for (int i = 0; i < count && !inside; ++i) {
    inside = cx >= rects[i].x && cy >= rects[i].y && cx < rects[i].x + rects[i].width &&
             cy < rects[i].y + rects[i].height;
  }
  XFree(rects);
  return inside;
}

// The topmost child of `parent` that takes the point (x, y), given in
// `parent`'s coordinates.
std::optional<Placed> ChildAt(Display* display, Window parent, int x, int y) {
  Window root = 0, parent_of = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &parent_of, &children, &count)) return std::nullopt;
  std::optional<Placed> found;
  for (unsigned i = count; i-- > 0 && !found;) {  // the list runs bottom to top
    Placed candidate{children[i], {}};
    if (TakesPoint(display, children[i], x, y, candidate.attributes)) found = candidate;
  }
  if (children) XFree(children);
  return found;
}

// The client window (the one with WM_STATE) inside a top-level frame.
Window ClientOf(Display* display, Window top_level) {
  const Atom wm_state = AtomNamed(display, "WM_STATE");
  std::deque<Window> queue{top_level};
  while (!queue.empty()) {
    const Window window = queue.front();
    queue.pop_front();
    if (HasProperty(display, window, wm_state)) return window;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) continue;
    for (unsigned i = 0; i < count; ++i) queue.push_back(children[i]);
    if (children) XFree(children);
  }
  return top_level;  // unmanaged: it is its own top level
}

struct OnScreen {
  int x = 0;  // the inside origin, in root coordinates
  int y = 0;
};

std::optional<OnScreen> OriginOf(Display* display, Window window) {
  Window child = 0;
  OnScreen at;
  if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &at.x, &at.y, &child)) {
    return std::nullopt;
  }
  return at;
}

int ProcessIdOf(Display* display, Window window) {
  const std::vector<long> pid = Cardinals(display, window, AtomNamed(display, "_NET_WM_PID"), 1);
  return pid.empty() ? 0 : static_cast<int>(pid[0]);
}

// The deepest child window of `client` at the root point, not counting
// children that fill their parent wholly.
Window DeepestControl(Display* display, Window client, Point at) {
  Window answer = client;
  Window current = client;
  XWindowAttributes current_attributes{};
  if (!XGetWindowAttributes(display, current, &current_attributes)) return client;
  for (int depth = 0; depth < 32; ++depth) {
    const std::optional<OnScreen> origin = OriginOf(display, current);
    if (!origin) break;
    const std::optional<Placed> child = ChildAt(display, current, at.x - origin->x, at.y - origin->y);
    if (!child) break;
    const XWindowAttributes& a = child->attributes;
    const int bw = a.border_width;
    const bool fills = a.x <= 0 && a.y <= 0 && a.x + a.width + 2 * bw >= current_attributes.width &&
                       a.y + a.height + 2 * bw >= current_attributes.height;
    if (!fills) answer = child->window;
    current = child->window;
    current_attributes = a;
  }
  return answer;
}

}  // namespace

WindowHandle WindowFromPoint(Point at) {
  Display* display = ToolkitDisplay();
  if (display == nullptr) return 0;
  const Window root = DefaultRootWindow(display);
  ScopedXErrorTrap trap(display);
  const std::optional<Placed> top_level = ChildAt(display, root, at.x, at.y);
  if (!top_level) return root;
  const Window client = ClientOf(display, top_level->window);

  XWindowAttributes client_attributes{};
  const std::optional<OnScreen> origin = OriginOf(display, client);
  if (!origin || !XGetWindowAttributes(display, client, &client_attributes)) return client;
  const bool on_client = at.x >= origin->x && at.y >= origin->y && at.x < origin->x + client_attributes.width &&
                         at.y < origin->y + client_attributes.height;
  if (!on_client) return client;  // on the frame: the window with its frame

  const Window control = DeepestControl(display, client, at);
  if (control != client) return control;
  if (QWidget* own = QWidget::find(static_cast<WId>(client))) {
    // Our own window: the toolkit knows its controls (asking the bus would
    // wait for an answer this very thread has to give).
    if (QWidget* child = own->childAt(own->mapFromGlobal(QPoint(at.x, at.y)))) {
      const QRect r(child->mapToGlobal(QPoint(0, 0)), child->size());
      return Components().Add({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    }
    return client;
  }
  const int pid = ProcessIdOf(display, client);
  if (pid != 0 && pid != static_cast<int>(getpid())) {
    if (const std::optional<Rect> component = atspi::ComponentAt(at, pid)) {
      // A component as large as the window is the window: keep its frame.
      if (component->left <= origin->x && component->top <= origin->y &&
          component->right >= origin->x + client_attributes.width &&
          component->bottom >= origin->y + client_attributes.height) {
        return client;
      }
      return Components().Add(*component);
    }
  }
  return client;
}

bool GetWindowRect(WindowHandle window, Rect& rect) {
  if (window == 0) return false;
  if ((window & kComponentBit) != 0) {
    const std::optional<Rect> component = Components().Find(window);
    if (!component) return false;
    rect = *component;
    return true;
  }
  Display* display = ToolkitDisplay();
  if (display == nullptr) return false;
  ScopedXErrorTrap trap(display);
  const Window x_window = static_cast<Window>(window);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, x_window, &attributes)) return false;
  const std::optional<OnScreen> origin = OriginOf(display, x_window);
  if (!origin) return false;
  const int bw = attributes.border_width;
  Rect found{origin->x - bw, origin->y - bw, origin->x + attributes.width + bw, origin->y + attributes.height + bw};
  // A managed top-level window: the frame the window manager put around it
  // counts, as it announces it (left, right, top, bottom).
  const std::vector<long> frame = Cardinals(display, x_window, AtomNamed(display, "_NET_FRAME_EXTENTS"), 4);
  if (frame.size() == 4) {
    found.left -= static_cast<int>(frame[0]);
    found.right += static_cast<int>(frame[1]);
    found.top -= static_cast<int>(frame[2]);
    found.bottom += static_cast<int>(frame[3]);
  }
  rect = found;
  return true;
}

ImageBytes SnapshotWindow(WindowHandle window, int width, int height) {
  Rect rect;
  if (!GetWindowRect(window, rect)) return {};
  // What the window shows is what the screen shows where it lies: no server
  // we can count on keeps the covered parts of other programs' windows.
  if (width > 0 && height > 0) {
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
  }
  return CaptureScreenRect(rect.left, rect.top, rect.right, rect.bottom);
}

}  // namespace ostrel::platform
