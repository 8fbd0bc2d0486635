#pragma once
// What the form tests need to see and do from outside the platform layer,
// the way another program or the user would: one implementation per
// backend, so the same test source checks both.
#include <functional>

#include "platform/form.h"
#include "platform/geometry.h"

namespace ostrel::test::probe {

// Runs the event loop until `done` holds or the (generous) limit passes; the
// limit only stops a broken test from hanging.
bool PumpUntil(const std::function<bool()>& done, int limit_ms = 20000);
// Runs the event loop for a while, to see that nothing more happens.
void PumpFor(int duration_ms);

bool IsShownOnScreen(platform::WindowHandle window);
bool WindowExists(platform::WindowHandle window);
// Top-left corner of the whole window as the window system has it.
platform::Point WindowOrigin(platform::WindowHandle window);
// Moves a top-level window from outside the program's own calls, as a
// window manager or the user dragging the title bar would.
void MoveWindowExternally(platform::WindowHandle window, platform::Point to);
// Asks the window to close the way its close button does.
void RequestClose(platform::WindowHandle window);
// The pointer over the form shows the hand.
bool ShowsHandCursor(platform::Form& form);

// Real pointer input; each returns once the input is sent.
void PointerMoveTo(platform::Point screen);
void PointerPress();
void PointerRelease();

}  // namespace ostrel::test::probe
