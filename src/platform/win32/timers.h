#pragma once
// How a form's window hands its WM_TIMER messages to the Timer objects that
// use it, and stops them for good when it goes.
#include <windows.h>

namespace ostrel::platform {

void DeliverTimerTick(HWND form, UINT_PTR timer_id);
void StopTimersOf(HWND form);

}  // namespace ostrel::platform
