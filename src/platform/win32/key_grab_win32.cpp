// Global hotkeys on Windows: RegisterHotKey on the form's own window.
//
// The system posts WM_HOTKEY to that window's queue, so it runs in whichever
// message loop of the GUI thread is dispatching (main loop, modal form,
// message box, file dialog, pumping wait), and a press already queued still
// arrives after UnregisterHotKey. The form's window procedure hands it on as
// the hotkey message.
//
// RegisterHotKey itself refuses a combination held by anyone, ourselves
// included; but it accepts a second registration under an identifier the
// window already uses (keeping both), which the key-grab contract refuses:
// the registrations are counted here for that.
//
// GUI thread only.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/key_grab.h"
#include "platform/win32/native_widget.h"

namespace ostrel::platform {
namespace {

struct Registration {
  HWND window = nullptr;
  int id = 0;
};

std::vector<Registration>& Registrations() {
  static std::vector<Registration> registrations;
  return registrations;
}

}  // namespace

bool RegisterSystemHotkey(WindowHandle window, int id, unsigned modifiers, unsigned virtual_key) {
  HWND hwnd = ToHwnd(window);
  // Without a window the system would post to the thread, past every form.
  if (hwnd == nullptr) return false;
  std::vector<Registration>& registrations = Registrations();
  // A destroyed window's hotkeys went with it; its handle may come back.
  std::erase_if(registrations, [](const Registration& r) { return !IsWindow(r.window); });
  if (std::any_of(registrations.begin(), registrations.end(),
                  [&](const Registration& r) { return r.window == hwnd && r.id == id; })) {
    return false;
  }
  if (!RegisterHotKey(hwnd, id, modifiers, virtual_key)) return false;
  registrations.push_back({hwnd, id});
  return true;
}

bool UnregisterSystemHotkey(WindowHandle window, int id) {
  HWND hwnd = ToHwnd(window);
  std::vector<Registration>& registrations = Registrations();
  const auto found = std::find_if(registrations.begin(), registrations.end(),
                                  [&](const Registration& r) { return r.window == hwnd && r.id == id; });
  if (found == registrations.end()) return false;
  registrations.erase(found);
  return UnregisterHotKey(hwnd, id) != FALSE;
}

}  // namespace ostrel::platform
