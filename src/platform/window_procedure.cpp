/*
 * Routes messages by window handle: one map, shared by the functions here, holds the replaced
 * procedures, and a lookup that misses yields the default. Dispatching looks up the window's
 * procedure and then calls it; no window has to be registered first.
 */
#include "platform/window_procedure.h"

#include <map>
#include <utility>

namespace ostrel::platform {
namespace {

// Windows whose procedure was replaced; all others use the default.
std::map<WindowHandle, WindowProcedure>& Procedures() {
  static std::map<WindowHandle, WindowProcedure> procedures;
  return procedures;
}

}  // namespace

std::intptr_t DefaultWindowProcedure(WindowHandle, unsigned, std::uintptr_t, std::intptr_t) {
  return 0;
}

WindowProcedure SetWindowProcedure(WindowHandle window, WindowProcedure procedure) {
  // Has to come before the map changes: this copy is what the caller can later put back or chain
  // to.
  WindowProcedure previous = GetWindowProcedure(window);
  if (procedure) {
    Procedures()[window] = std::move(procedure);
  } else {
    // Erasing instead of storing an empty function keeps every entry callable, so a lookup can
    // hand it out unchecked.
    Procedures().erase(window);
  }
  return previous;
}

WindowProcedure GetWindowProcedure(WindowHandle window) {
  const auto found = Procedures().find(window);
  if (found == Procedures().end()) return DefaultWindowProcedure;
  return found->second;
}

std::intptr_t CallWindowProcedure(const WindowProcedure& procedure, WindowHandle window,
                                  unsigned message, std::uintptr_t wparam,
                                  std::intptr_t lparam) {
  if (!procedure) return DefaultWindowProcedure(window, message, wparam, lparam);
  return procedure(window, message, wparam, lparam);
}

std::intptr_t DispatchWindowMessage(WindowHandle window, unsigned message,
                                    std::uintptr_t wparam, std::intptr_t lparam) {
  // A copy: the procedure may replace itself while it runs.
  const WindowProcedure procedure = GetWindowProcedure(window);
  return CallWindowProcedure(procedure, window, message, wparam, lparam);
}

}  // namespace ostrel::platform
