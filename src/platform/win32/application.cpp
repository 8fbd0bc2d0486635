#include "platform/application.h"

#include <windows.h>
#include <ole2.h>

#include <memory>

#include "platform/form.h"
#include "platform/win32/message_loop.h"
#include "platform/win32/native_widget.h"

namespace ostrel::platform {

struct NativeApplication {
  // The save dialog's shell views want COM on this (single-threaded) thread.
  bool ole_started = false;
};

std::string Application::StartProblem(int, char**) {
  // Every Windows session has a desktop to show windows on.
  return {};
}

Application::Application(int&, char**) : native_(std::make_unique<NativeApplication>()) {
  native_->ole_started = SUCCEEDED(OleInitialize(nullptr));
  EnsureWindowClasses();
}

Application::~Application() {
  if (native_->ole_started) OleUninitialize();
}

void Application::RunUntilDestroyed(Form& main_form) {
  if (main_form.IsDestroyed() || main_form.SystemHandle() == 0) return;
  // Checked after every message: the form may be destroyed inside any of
  // them, nested loops included, and may be deleted as well.
  const HWND main_window = ToHwnd(main_form.SystemHandle());
  MSG message{};
  while (IsWindow(main_window)) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) return;
    DispatchQueuedMessage(message);
  }
}

void ProcessPendingEvents() { DispatchQueuedMessages(); }

std::string ToolkitVersion() { return "Win32"; }

}  // namespace ostrel::platform
