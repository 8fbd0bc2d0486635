#pragma once
// What the X server offers beyond the core protocol, asked once per
// connection. The program works without these extensions, less well.

namespace ostrel::platform::x11 {

// Whether the server has the SHAPE extension (window shapes: keyed and
// click-through overlays). False without a display.
bool HasShapeExtension();

// Says on stderr, once per missing extension, what the program does without
// it. Called once the toolkit is connected.
void ReportMissingExtensions();

}  // namespace ostrel::platform::x11
