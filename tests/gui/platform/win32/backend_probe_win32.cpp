// The form tests' probes on Windows: window state through user32 as any
// program sees it, moves and close requests from another thread (so they do
// not come through the program's own calls), and pointer input injected
// into the system's input queue.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gui/platform/backend_probe.h"
#include "platform/application.h"

namespace ostrel::test::probe {

namespace {
HWND Hwnd(platform::WindowHandle window) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)); }

// Windows picks the window a mouse message goes to when the input arrives,
// so each input is let through before the next: a release sent at once
// after a press would find no capture yet, which no hand is quick enough to
// cause.
void SendMouse(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
  PumpFor(100);
}

// Runs `act` on a thread of its own while this thread keeps pumping: a
// cross-thread SetWindowPos or SendMessage waits for the window's thread.
template <typename Act>
void FromAnotherThread(Act act) {
  std::atomic<bool> finished = false;
  std::thread other([&] {
    act();
    finished = true;
  });
  while (!finished) {
    platform::ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  other.join();
}
}  // namespace

bool PumpUntil(const std::function<bool()>& done, int limit_ms) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    platform::ProcessPendingEvents();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void PumpFor(int duration_ms) {
  PumpUntil([] { return false; }, duration_ms);
}

bool IsShownOnScreen(platform::WindowHandle window) {
  return IsWindow(Hwnd(window)) && IsWindowVisible(Hwnd(window)) && !IsIconic(Hwnd(window));
}

bool WindowExists(platform::WindowHandle window) { return IsWindow(Hwnd(window)) != FALSE; }

platform::Point WindowOrigin(platform::WindowHandle window) {
  RECT rect{};
  GetWindowRect(Hwnd(window), &rect);
  return {rect.left, rect.top};
}

void MoveWindowExternally(platform::WindowHandle window, platform::Point to) {
  FromAnotherThread([&] {
    SetWindowPos(Hwnd(window), nullptr, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  });
}

void RequestClose(platform::WindowHandle window) {
  PostMessageW(Hwnd(window), WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool ShowsHandCursor(platform::Form& form) {
  RECT client{};
  GetClientRect(Hwnd(form.SystemHandle()), &client);
  POINT centre{client.right / 2, client.bottom / 2};
  ClientToScreen(Hwnd(form.SystemHandle()), &centre);
  PointerMoveTo({centre.x, centre.y});
  const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  return PumpUntil(
      [&] {
        CURSORINFO info{};
        info.cbSize = sizeof info;
        return GetCursorInfo(&info) && info.hCursor == hand;
      },
      5000);
}

void PointerMoveTo(platform::Point screen) {
  SetCursorPos(screen.x, screen.y);
  SendMouse(MOUSEEVENTF_MOVE);  // a move of nothing: the window under the pointer hears of it
}

void PointerPress() { SendMouse(MOUSEEVENTF_LEFTDOWN); }
void PointerRelease() { SendMouse(MOUSEEVENTF_LEFTUP); }

}  // namespace ostrel::test::probe
