#pragma once
// System-wide key grabs: a key combination pressed while any application has
// the focus reaches one of our windows as kHotkeyMessage.
//
// A registered combination is delivered on the GUI thread, inside whichever
// event loop runs at that moment (main loop, modal window, message box, file
// dialog, PumpingWait), as
//   DispatchWindowMessage(window, kHotkeyMessage, id, MakeLParam(modifiers, virtual_key)).
// The message is queued when the key is pressed, so it still arrives if the
// combination is withdrawn before the queue is processed.
//
// GUI thread only; needs the application object to exist.
#include "platform/geometry.h"

namespace ostrel::platform {

// Modifier flags of a combination, combined by OR.
inline constexpr unsigned kModifierAlt = 1;
inline constexpr unsigned kModifierControl = 2;
inline constexpr unsigned kModifierShift = 4;
inline constexpr unsigned kModifierWin = 8;

// Virtual-key codes understood besides 'A'-'Z' (65-90) and '0'-'9' (48-57).
inline constexpr unsigned kVirtualKeyF1 = 112;  // F1..F24 are 112..135
inline constexpr unsigned kVirtualKeyF2 = 113;
inline constexpr unsigned kVirtualKeyF3 = 114;

// Grabs the combination for `window` under identifier `id`. False when the
// combination cannot be grabbed: another client (or another identifier of
// ours) holds it, the key is unknown, `id` is already in use for `window`, or
// there is no X server. Nothing stays grabbed after a failure.
bool RegisterSystemHotkey(WindowHandle window, int id, unsigned modifiers,
                          unsigned virtual_key);

// Releases the grab registered for `window` under `id`. False when there is none.
bool UnregisterSystemHotkey(WindowHandle window, int id);

}  // namespace ostrel::platform
