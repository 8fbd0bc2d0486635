/*
 * Both loops take messages from the calling thread's queue and pass each one except WM_QUIT to
 * DispatchQueuedMessage; one drains without waiting, the other blocks between messages until a
 * flag is set.
 */
#include "platform/win32/message_loop.h"

#include "platform/win32/native_widget.h"

namespace ostrel::platform {

void DispatchQueuedMessage(MSG& message) {
  if (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST && message.hwnd != nullptr) {
    HWND root = GetAncestor(message.hwnd, GA_ROOT);
    // IsDialogMessageW has already translated and dispatched what it accepts, so going on would
    // deliver the key twice.
    if (root != nullptr && NativeOf(root) != nullptr && IsDialogMessageW(root, &message)) return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

Drained DispatchQueuedMessages(HANDLE signal) {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return Drained::kQuit;
    }
    DispatchQueuedMessage(message);
    if (signal != nullptr && WaitForSingleObject(signal, 0) == WAIT_OBJECT_0) return Drained::kSignalled;
  }
  return Drained::kQueueEmpty;
}

bool RunMessageLoopUntil(const bool& done) {
  MSG message{};
  while (!done) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    if (got == -1) return false;
    DispatchQueuedMessage(message);
  }
  return true;
}

// WM_NULL carries no window and no work: it only makes GetMessageW return on this same thread.
void WakeMessageLoop() { PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0); }

}  // namespace ostrel::platform
