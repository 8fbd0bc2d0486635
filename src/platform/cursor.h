#pragma once
// Pointer shapes a window or control can show. Apart from geometry.h because
// Xlib has a macro of this name: backend files that include Xlib must not
// include this header after it.

namespace ostrel::platform {

enum class CursorShape { Arrow, Crosshair, Hand };

}  // namespace ostrel::platform
