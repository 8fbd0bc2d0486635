#pragma once
// The live screen: its size, the pointer, and captures of rectangles.
#include "platform/geometry.h"

namespace ostrel::platform {

// Size of the primary screen in pixels.
Size PrimaryScreenSize();

// The mouse pointer's position on the screen.
Point PointerPosition();

// The screen's pixels inside the rectangle [left, right) x [top, bottom) as a
// BMP file of the rectangle's size. Parts beyond the screen come back black;
// an inverted rectangle is captured as its normalised area; an empty
// rectangle gives empty bytes.
ImageBytes CaptureScreenRect(int left, int top, int right, int bottom);

// The whole screen as a BMP file, once the windows this program has just
// hidden are gone from it and what they uncovered has been redrawn.
ImageBytes SnapshotScreen();

// Whether translucent windows are blended with what lies below them. When
// not, a window's opacity is ignored and it shows opaque.
bool TranslucencyAvailable();

}  // namespace ostrel::platform
