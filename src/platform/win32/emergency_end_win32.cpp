#include "platform/emergency_end.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ostrel::platform {
namespace {

std::mutex finish_mutex;
std::function<void()> finish_work;  // guarded by finish_mutex

// Runs the finishing work at most once, whoever asks first.
void FinishOnce() {
  std::function<void()> work;
  {
    std::lock_guard lock(finish_mutex);
    work.swap(finish_work);
  }
  if (work) work();
}

constexpr wchar_t kSessionWatcherClass[] = L"OstrelGifMakerSessionEnd";

// The end of the Windows session comes as WM_QUERYENDSESSION and then
// WM_ENDSESSION, sent to every top-level window, hidden ones too; once
// WM_ENDSESSION returns, the system may end the process at any moment. A
// window of its own hears it whichever of the program's windows stand and
// whichever loop (main, modal form, dialog, message box) runs.
LRESULT CALLBACK SessionWatcherProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      // The recording is kept in its file, so the session need not wait.
      return TRUE;
    case WM_ENDSESSION:
      if (wparam == FALSE) return 0;  // another program cancelled the end
      FinishOnce();
      std::fflush(nullptr);
      // As when the session asks a Linux program to stop: done, status 0.
      // The windows are left as they are; the system frees all of it.
      std::_Exit(0);
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

HWND session_watcher = nullptr;

HWND CreateSessionWatcher() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = SessionWatcherProcedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = kSessionWatcherClass;
  // Registered once; a second registration fails harmlessly.
  RegisterClassExW(&window_class);
  // Top-level (message-only windows hear no session end), never shown.
  return CreateWindowExW(WS_EX_TOOLWINDOW, kSessionWatcherClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                         instance, nullptr);
}

}  // namespace

// The session's end arrives as window messages to a window of our own; a
// program ended through exit() finishes its work among the exit handlers.
EmergencyEnd::EmergencyEnd(std::function<void()> finish) {
  {
    std::lock_guard lock(finish_mutex);
    finish_work = std::move(finish);
  }
  static const bool exit_handler_registered = std::atexit(FinishOnce) == 0;
  (void)exit_handler_registered;
  session_watcher = CreateSessionWatcher();
}

EmergencyEnd::~EmergencyEnd() {
  if (session_watcher != nullptr) DestroyWindow(session_watcher);
  session_watcher = nullptr;
  std::lock_guard lock(finish_mutex);
  finish_work = nullptr;
}

}  // namespace ostrel::platform
