#pragma once
// Windows and controls of any program, found by a point on the screen.
#include "platform/geometry.h"

namespace ostrel::platform {

// The window or control that lies at `at`: the smallest one that can be
// told apart there. 0 when there is none (no display).
WindowHandle WindowFromPoint(Point at);

// The rectangle `window` covers on the screen; for a top-level window its
// border and title bar are included. False (and `rect` untouched) when the
// window is gone.
bool GetWindowRect(WindowHandle window, Rect& rect);

// What `window` shows, as a BMP file: at its own size, or `width` x `height`
// from its top-left corner when both are given. Empty when it is gone.
ImageBytes SnapshotWindow(WindowHandle window, int width = 0, int height = 0);

}  // namespace ostrel::platform
