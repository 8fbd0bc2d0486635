#pragma once
// The message loops of this backend. Every loop of ours dispatches all
// messages, so timers, hotkeys and clicks run inside each of them.
#include <windows.h>

namespace ostrel::platform {

// Dispatches one message, giving our forms keyboard navigation and
// mnemonics (Tab, arrows, Alt+letter) first.
void DispatchQueuedMessage(MSG& message);

enum class Drained { kQueueEmpty, kQuit, kSignalled };

// Dispatches every message already queued. Stops early at a WM_QUIT (posted
// again, so the enclosing loop ends too) or, when `signal` is given, as soon
// as that handle is signalled.
Drained DispatchQueuedMessages(HANDLE signal = nullptr);

// Runs until `done` turns true. False when WM_QUIT ended it instead; the
// quit is posted again so the enclosing loop ends as well.
bool RunMessageLoopUntil(const bool& done);

// Wakes a loop blocked in GetMessage so it looks at its `done` again.
void WakeMessageLoop();

}  // namespace ostrel::platform
