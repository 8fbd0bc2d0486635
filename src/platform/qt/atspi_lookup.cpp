#include "platform/qt/atspi_lookup.h"

#include <atspi/atspi.h>

#include <limits>
#include <memory>

namespace ostrel::platform::atspi {
namespace {

// A call that gets no answer within this time counts as no answer: a hung
// program must not freeze the window pick.
constexpr int kCallTimeoutMs = 250;

struct Unref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref>;

struct ErrorSlot {
  GError* error = nullptr;
  ~ErrorSlot() { Reset(); }
  GError** operator&() {
    Reset();
    return &error;
  }
  bool Failed() const { return error != nullptr; }
  void Reset() {
    if (error) g_error_free(error);
    error = nullptr;
  }
};

bool BusReady() {
  // atspi_init() connects to the accessibility bus once; when there is no
  // bus it fails and every later lookup answers at once.
  static const bool ready = [] {
    const int status = atspi_init();
    if (status != 0 && status != 1) return false;
    atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
    return true;
  }();
  return ready;
}

std::optional<Rect> Extents(AtspiAccessible* accessible) {
  Ref<AtspiComponent> component(atspi_accessible_get_component_iface(accessible));
  if (!component) return std::nullopt;
  ErrorSlot error;
  AtspiRect* extents = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
  if (error.Failed() || extents == nullptr) return std::nullopt;
  const AtspiRect r = *extents;
  g_free(extents);
  // Components that are not laid out report the smallest int as position.
  if (r.width <= 0 || r.height <= 0 || r.x == std::numeric_limits<int>::min()) return std::nullopt;
  return Rect{r.x, r.y, r.x + r.width, r.y + r.height};
}

bool Contains(const Rect& r, Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool Showing(AtspiAccessible* accessible) {
  Ref<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
  return states && atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING);
}

// From a window of the program, down through the component at the point at
// each level, to the deepest one.
std::optional<Rect> DeepestAt(AtspiAccessible* window, Point at) {
  std::optional<Rect> found = Extents(window);
  if (!found || !Contains(*found, at)) return std::nullopt;
  Ref<AtspiAccessible> current(ATSPI_ACCESSIBLE(g_object_ref(window)));
  for (int depth = 0; depth < 64; ++depth) {
    Ref<AtspiComponent> component(atspi_accessible_get_component_iface(current.get()));
    if (!component) break;
    ErrorSlot error;
    Ref<AtspiAccessible> child(
        atspi_component_get_accessible_at_point(component.get(), at.x, at.y, ATSPI_COORD_TYPE_SCREEN, &error));
    if (error.Failed() || !child || child.get() == current.get()) break;
    const std::optional<Rect> child_extents = Extents(child.get());
    if (!child_extents || !Contains(*child_extents, at)) break;
    found = child_extents;
    current = std::move(child);
  }
  return found;
}

}  // namespace

std::optional<Rect> ComponentAt(Point at, int pid) {
  if (pid <= 0 || !BusReady()) return std::nullopt;
  Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) return std::nullopt;
  ErrorSlot error;
  const int apps = atspi_accessible_get_child_count(desktop.get(), &error);
  if (error.Failed()) return std::nullopt;
  for (int i = 0; i < apps; ++i) {
    Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
    if (error.Failed() || !app) continue;
    const guint app_pid = atspi_accessible_get_process_id(app.get(), &error);
    if (error.Failed() || static_cast<int>(app_pid) != pid) continue;
    const int windows = atspi_accessible_get_child_count(app.get(), &error);
    if (error.Failed()) continue;
    for (int w = 0; w < windows; ++w) {
      Ref<AtspiAccessible> window(atspi_accessible_get_child_at_index(app.get(), w, &error));
      if (error.Failed() || !window || !Showing(window.get())) continue;
      if (std::optional<Rect> rect = DeepestAt(window.get(), at)) return rect;
    }
  }
  return std::nullopt;
}

}  // namespace ostrel::platform::atspi
