#pragma once
// A wait that keeps the user interface alive.
#include <chrono>

namespace ostrel::platform {

// Returns once `microseconds` have passed, processing window events, timer
// ticks, clicks and hotkeys meanwhile (it is a nested event loop: the caller
// must not rely on state it saw before the wait). 0 or a negative duration
// returns at once without processing anything.
void PumpingWait(int microseconds);

// Backend use only: runs the event loop for `duration` (> 0), then returns.
void ProcessEventsFor(std::chrono::nanoseconds duration);

}  // namespace ostrel::platform
