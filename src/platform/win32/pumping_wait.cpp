// The pumping wait on Windows: a waitable timer, and every message that
// arrives before it is due dispatched meanwhile.
#include "platform/pumping_wait.h"

#include <windows.h>

#include "platform/win32/handles.h"
#include "platform/win32/message_loop.h"

namespace ostrel::platform {

void ProcessEventsFor(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return;
  const UniqueKernelHandle timer(CreateWaitableTimerW(nullptr, TRUE, nullptr));
  // Relative due times are negative, in 100-ns units; rounded up so the wait
  // is never short.
  LARGE_INTEGER due{};
  due.QuadPart = -static_cast<LONGLONG>((duration.count() + 99) / 100);
  if (!timer || !SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE)) {
    Sleep(static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(duration).count()));
    return;
  }
  HANDLE handles[] = {timer.get()};
  for (;;) {
    // MWMO_INPUTAVAILABLE: messages already in the queue wake it too.
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke != WAIT_OBJECT_0 + 1) return;  // due (or the wait failed)
    // Ends at a quit, or once due even while messages keep coming.
    if (DispatchQueuedMessages(timer.get()) != Drained::kQueueEmpty) return;
  }
}

}  // namespace ostrel::platform
