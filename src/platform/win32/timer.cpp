#include "platform/timer.h"

#include <unordered_map>

#include "platform/form.h"
#include "platform/win32/native_widget.h"
#include "platform/win32/timers.h"

namespace ostrel::platform {

struct NativeTimer {
  Timer* timer = nullptr;
  HWND form = nullptr;  // null once the form's window is gone
  UINT_PTR id = 0;
  int period_ms = 0;
  bool ticking = false;
};

namespace {

// Every Timer object, by its SetTimer identifier. Identifiers are never
// reused, so a stale one finds nothing. GUI thread only.
std::unordered_map<UINT_PTR, NativeTimer*>& Timers() {
  static std::unordered_map<UINT_PTR, NativeTimer*> timers;
  return timers;
}

UINT_PTR NextTimerId() {
  static UINT_PTR next = 0x1000;
  return ++next;
}

}  // namespace

void DeliverTimerTick(HWND form, UINT_PTR timer_id) {
  const auto found = Timers().find(timer_id);
  if (found == Timers().end()) return;
  NativeTimer* native = found->second;
  // A tick whose handler opens a nested loop (a message box) is not run
  // again from inside that loop; later ticks wait until it returns.
  if (native->form != form || native->period_ms <= 0 || native->ticking) return;
  native->ticking = true;
  if (native->timer->OnTick) native->timer->OnTick();
  // The handler may have deleted the timer.
  if (const auto again = Timers().find(timer_id); again != Timers().end()) again->second->ticking = false;
}

void StopTimersOf(HWND form) {
  for (auto& [id, native] : Timers()) {
    if (native->form != form) continue;
    native->form = nullptr;
    native->period_ms = 0;
  }
}

Timer::Timer(Form& owner, int period_ms) : native_(std::make_unique<NativeTimer>()) {
  native_->timer = this;
  native_->form = HwndOf(owner);
  native_->id = NextTimerId();
  Timers()[native_->id] = native_.get();
  SetPeriod(period_ms);
}

Timer::~Timer() {
  if (native_->form != nullptr && native_->period_ms > 0) KillTimer(native_->form, native_->id);
  Timers().erase(native_->id);
}

void Timer::SetPeriod(int period_ms) {
  if (native_->form == nullptr || period_ms <= 0) {
    if (native_->form != nullptr && native_->period_ms > 0) KillTimer(native_->form, native_->id);
    native_->period_ms = 0;
    return;
  }
  // Setting an existing identifier again restarts it with the new period.
  if (SetTimer(native_->form, native_->id, static_cast<UINT>(period_ms), nullptr) != 0) native_->period_ms = period_ms;
}

int Timer::Period() const { return native_->period_ms; }

}  // namespace ostrel::platform
