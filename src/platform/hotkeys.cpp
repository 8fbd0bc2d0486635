/*
 * Keeps one table of key combinations for the whole program and routes each hotkey message to the
 * callback registered for it. Register asks the system for the combination first and stores an
 * entry only if that succeeds, so an entry's index stays its identifier minus one.
 * HotkeyWindowProc relies on that to find the callback by plain indexing, and passes other
 * messages on to the procedure saved when the window was hooked.
 */
#include "platform/hotkeys.h"

#include <utility>

#include "platform/key_grab.h"

namespace ostrel::platform {
namespace {

struct HotkeyModule {
  std::vector<HotkeyEntry> HotkeyTable;
  std::int32_t NextHotkeyId = 0;
  WindowHandle HookedWindow = 0;
  WindowProcedure SavedWindowProc;
};

HotkeyModule& Module() {
  static HotkeyModule module;
  return module;
}

}  // namespace

热键类::~热键类() { UnregisterAll(); }

std::int32_t 热键类::Register(WindowHandle window, std::int32_t modifiers, std::int32_t key,
                              HotkeyCallback callback) {
  HotkeyModule& m = Module();
  // One owner per combination: the newest registration wins.
  for (HotkeyEntry& entry : m.HotkeyTable) {
    if (entry.key == key && entry.modifiers == modifiers) {
      entry.key = kWithdrawnKey;
      UnregisterSystemHotkey(entry.window, entry.id);
    }
  }
  // NextHotkeyId holds the last identifier given out, so the next one is tried first and counted
  // only after success: with 2 in use, a refusal leaves the counter at 2 and the next attempt
  // tries 3 again.
  if (!RegisterSystemHotkey(window, m.NextHotkeyId + 1, static_cast<unsigned>(modifiers),
                            static_cast<unsigned>(key))) {
    return 0;
  }
  ++m.NextHotkeyId;
  m.HotkeyTable.push_back({window, modifiers, key, m.NextHotkeyId, std::move(callback)});
  // Only the first success after a reset gets identifier 1. Hooking the same window twice would
  // save HotkeyWindowProc as its own predecessor, and forwarding would never end.
  if (m.NextHotkeyId == 1) {
    m.HookedWindow = window;
    m.SavedWindowProc = SetWindowProcedure(window, HotkeyWindowProc);
  }
  return m.NextHotkeyId;
}

int 热键类::Unregister(WindowHandle window, std::int32_t id) {
  for (HotkeyEntry& entry : Module().HotkeyTable) {
    // Erasing the entry instead would shift later ones away from their identifiers.
    if (entry.id == id) entry.key = kWithdrawnKey;
  }
  return UnregisterSystemHotkey(window, id) ? 1 : 0;
}

void 热键类::UnregisterAll() {
  HotkeyModule& m = Module();
  for (const HotkeyEntry& entry : m.HotkeyTable) {
    UnregisterSystemHotkey(entry.window, entry.id);
  }
  m.NextHotkeyId = 0;
  m.HotkeyTable.clear();
  if (m.HookedWindow != 0) SetWindowProcedure(m.HookedWindow, m.SavedWindowProc);
}

const std::vector<HotkeyEntry>& 热键类::HotkeyTable() { return Module().HotkeyTable; }
std::int32_t 热键类::NextHotkeyId() { return Module().NextHotkeyId; }
WindowHandle 热键类::HookedWindow() { return Module().HookedWindow; }
const WindowProcedure& 热键类::SavedWindowProc() { return Module().SavedWindowProc; }

std::intptr_t HotkeyWindowProc(WindowHandle window, unsigned message, std::uintptr_t wparam,
                               std::intptr_t lparam) {
  HotkeyModule& m = Module();
  if (message == kHotkeyMessage) {
    if (wparam < 1 || wparam > m.HotkeyTable.size()) return 0;  // not one of ours
    // A copy: the callback may register or unregister and so change the table.
    const HotkeyCallback callback = m.HotkeyTable[wparam - 1].callback;
    return CallWindowProcedure(callback, window, message, wparam, lparam);
  }
  const WindowProcedure saved = m.SavedWindowProc;
  return CallWindowProcedure(saved, window, message, wparam, lparam);
}

}  // namespace ostrel::platform
