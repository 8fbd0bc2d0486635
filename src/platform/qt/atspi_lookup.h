#pragma once
// Backend-internal: controls under a point, as the accessibility bus
// (AT-SPI) describes them. Most toolkits draw their controls inside one X
// window, so only the accessibility tree can tell a button from its window.
#include <optional>

#include "platform/geometry.h"

namespace ostrel::platform::atspi {

// The screen rectangle of the smallest accessible component at `at` inside
// the windows of the program with process id `pid`; nothing when the bus is
// absent, slow, or knows no such component. Blocks the calling thread for
// at most a fraction of a second.
std::optional<Rect> ComponentAt(Point at, int pid);

}  // namespace ostrel::platform::atspi
