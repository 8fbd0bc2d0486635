#pragma once
// The hotkey class: system-wide key combinations that call a procedure.
//
// All registrations are module-wide: every object of the class, and every
// copy, works on the same table. Identifiers count successful registrations
// from 1 and position n of the table holds identifier n. The window of the
// first registration (since start or since the last UnregisterAll) gets its
// procedure replaced by HotkeyWindowProc, which calls the registered
// callbacks; UnregisterAll gives it its previous procedure back.
//
// GUI thread only.
#include <cstdint>
#include <vector>

#include "platform/geometry.h"
#include "platform/window_procedure.h"

namespace ostrel::platform {

// A callback is invoked like a window procedure with the hotkey message:
// (window, kHotkeyMessage, id, MakeLParam(modifiers, key)); its result becomes
// the message's result.
using HotkeyCallback = WindowProcedure;

struct HotkeyEntry {
  WindowHandle window = 0;
  std::int32_t modifiers = 0;  // kModifierAlt | kModifierControl | ...
  std::int32_t key = 0;        // virtual-key code; kWithdrawnKey once unregistered
  std::int32_t id = 0;         // from 1 upward
  HotkeyCallback callback;
};

// The key of an entry whose hotkey has been unregistered.
inline constexpr std::int32_t kWithdrawnKey = -1;

class 热键类 {
 public:
  热键类() = default;
  // Copies share the module-wide registrations.
  热键类(const 热键类&) = default;
  热键类& operator=(const 热键类&) = default;
  // Runs UnregisterAll.
  ~热键类();

  // Withdraws every earlier registration of the same key and modifiers
  // (whatever its window), then registers the combination for `window`.
  // Returns the new identifier, or 0 when the system refuses the combination
  // (no identifier is used up then; the withdrawn ones stay withdrawn).
  std::int32_t Register(WindowHandle window, std::int32_t modifiers, std::int32_t key,
                        HotkeyCallback callback);

  // Marks every entry with this identifier withdrawn (the entry stays in the
  // table) and releases the system registration of (window, id). Returns
  // nonzero when the system had such a registration.
  int Unregister(WindowHandle window, std::int32_t id);

  // Releases every registration, withdrawn ones included, empties the table,
  // restarts identifiers at 1 and restores the hooked window's procedure.
  void UnregisterAll();

  // The module-wide state, for inspection.
  static const std::vector<HotkeyEntry>& HotkeyTable();
  static std::int32_t NextHotkeyId();
  static WindowHandle HookedWindow();
  static const WindowProcedure& SavedWindowProc();
};

// The procedure installed on the hooked window. A hotkey message for
// identifier n calls entry n's callback, even when the entry was withdrawn
// after the message was queued; an identifier naming no entry is dropped
// (result 0). Every other message goes to the window's previous procedure.
std::intptr_t HotkeyWindowProc(WindowHandle window, unsigned message, std::uintptr_t wparam,
                               std::intptr_t lparam);

}  // namespace ostrel::platform
