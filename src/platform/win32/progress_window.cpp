// The progress window on Windows: the work on a std::thread, the GUI thread
// dispatching only paints and timer ticks meanwhile. Clicks, keys and
// WM_HOTKEY stay in the queue, in their order, for the next loop.
#include "platform/progress_window.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>

#include "platform/form.h"
#include "platform/win32/handles.h"
#include "platform/win32/native_widget.h"
#include "platform/win32/text.h"

namespace ostrel::platform {
namespace {

constexpr int kRefreshMs = 100;
constexpr Size kClientSize{300, 76};

// A window without a close button that the user cannot close: it goes when
// the work is done.
struct ProgressWindow : NativeWidget {
  HWND owner = nullptr;
  HWND bar = nullptr;

  bool HandleMessage(UINT message, WPARAM wparam, LPARAM, LRESULT& result) override {
    switch (message) {
      case WM_CLOSE:
        return true;
      case WM_ERASEBKGND:
        result = EraseBackground(hwnd, wparam);
        return true;
      default:
        return false;
    }
  }

  ~ProgressWindow() override {
    // Before it goes, so the activation passes back to the owner.
    if (owner != nullptr) EnableWindow(owner, TRUE);
  }
};

HWND MakeChild(HWND parent, const wchar_t* window_class, DWORD style, const std::wstring& text, Bounds at) {
  HWND child = CreateWindowExW(0, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | style, at.left, at.top, at.width,
                               at.height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (child != nullptr) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont()), FALSE);
  return child;
}

std::unique_ptr<ProgressWindow> ShowProgressWindow(Form* owner, const ProgressWindowDesign& design) {
  auto window = std::make_unique<ProgressWindow>();
  HWND owner_window = owner != nullptr && owner->IsLoaded() ? HwndOf(*owner) : nullptr;
  const DWORD style = WS_POPUP | WS_CAPTION;
  RECT outer{0, 0, kClientSize.width, kClientSize.height};
  AdjustWindowRectEx(&outer, style, FALSE, WS_EX_DLGMODALFRAME);
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  const Bounds bounds{(GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width,
                      height};
  if (CreateOwnWindow(*window, kSurfaceClass, WS_EX_DLGMODALFRAME, style, Widen(design.caption), bounds,
                      owner_window) == nullptr) {
    return nullptr;
  }
  MakeChild(window->hwnd, WC_STATICW, SS_LEFTNOWORDWRAP | SS_NOPREFIX, Widen(design.text), {12, 12, 276, 18});
  window->bar = MakeChild(window->hwnd, PROGRESS_CLASSW, 0, L"", {12, 40, 276, 20});
  SendMessageW(window->bar, PBM_SETRANGE32, 0, 100);
  if (owner_window != nullptr && IsWindowEnabled(owner_window)) {
    window->owner = owner_window;
    EnableWindow(owner_window, FALSE);
  }
  ShowWindow(window->hwnd, SW_SHOW);
  UpdateWindow(window->hwnd);
  return window;
}

// Paints and timer ticks only; the bound keeps a window that never
// validates itself from holding the loop.
void DispatchPaintsAndTicks() {
  MSG message{};
  for (int i = 0; i < 256 && PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) {
    DispatchMessageW(&message);
  }
  for (int i = 0; i < 256 && PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE); ++i) {
    DispatchMessageW(&message);
  }
}

}  // namespace

void RunWithProgressWindow(Form* owner, const ProgressWindowDesign& design, const std::function<int()>& percent_done,
                           const std::function<void()>& work) {
  const UniqueKernelHandle finished(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!finished) {
    work();
    return;
  }
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    SetEvent(finished.get());
  });

  const auto started = std::chrono::steady_clock::now();
  std::unique_ptr<ProgressWindow> window;
  HANDLE handles[] = {finished.get()};
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, handles, kRefreshMs, QS_PAINT | QS_TIMER | QS_SENDMESSAGE, 0);
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
    DispatchPaintsAndTicks();
    if (!window && std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(kProgressWindowDelayMs)) {
      window = ShowProgressWindow(owner, design);
    }
    if (window && window->bar != nullptr) {
      SendMessageW(window->bar, PBM_SETPOS, static_cast<WPARAM>(std::clamp(percent_done(), 0, 100)), 0);
    }
  }
  worker.join();
  window.reset();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ostrel::platform
