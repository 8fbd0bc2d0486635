#pragma once
// Per-window message procedures that can be replaced and chained.
//
// Every window has a current procedure that receives the messages sent to it
// through DispatchWindowMessage. A window whose procedure was never replaced
// uses DefaultWindowProcedure. Replacing a procedure returns the previous one,
// so the new procedure can pass on what it does not handle (CallWindowProcedure)
// and the previous one can be put back later.
//
// GUI thread only.
#include <cstdint>
#include <functional>

#include "platform/geometry.h"

namespace ostrel::platform {

// A global hotkey was pressed: wparam is the hotkey's identifier, lparam holds
// the modifier flags in its low word and the virtual-key code in its high word.
inline constexpr unsigned kHotkeyMessage = 0x0312;

using WindowProcedure = std::function<std::intptr_t(
    WindowHandle window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam)>;

// Packs two 16-bit values into a message parameter: low word, high word.
constexpr std::intptr_t MakeLParam(unsigned low, unsigned high) {
  return static_cast<std::intptr_t>(
      static_cast<std::uint32_t>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16)));
}

// The procedure of a window nobody replaced: handles nothing and returns 0.
std::intptr_t DefaultWindowProcedure(WindowHandle window, unsigned message,
                                     std::uintptr_t wparam, std::intptr_t lparam);

// Installs `procedure` as the window's procedure and returns the one it
// replaces (DefaultWindowProcedure for a window that was never changed).
// An empty procedure puts the default back.
WindowProcedure SetWindowProcedure(WindowHandle window, WindowProcedure procedure);

// The window's current procedure.
WindowProcedure GetWindowProcedure(WindowHandle window);

// Calls `procedure` with the message; an empty procedure acts as the default.
std::intptr_t CallWindowProcedure(const WindowProcedure& procedure, WindowHandle window,
                                  unsigned message, std::uintptr_t wparam,
                                  std::intptr_t lparam);

// Delivers a message to the window's current procedure and returns its result.
std::intptr_t DispatchWindowMessage(WindowHandle window, unsigned message,
                                    std::uintptr_t wparam, std::intptr_t lparam);

}  // namespace ostrel::platform
