#pragma once
// Clipping a window to the opaque pixels of a picture: only those pixels of
// the window are drawn and take the mouse; the rest shows (and passes clicks
// to) whatever lies below. The clip stays when the window is later made
// layered (translucent or click-through).
#include <cstdint>
#include <span>

#include "platform/geometry.h"

namespace ostrel::platform {

// `pixels` is a picture of `size`, row by row from the top-left, laid on the
// window's client area from its top-left corner; pixels of exactly the
// `transparent` colour, and the window beyond the picture, are cut away.
// Returns nonzero on success.
int ClipToOpaquePixels(WindowHandle window, Size size, std::span<const Colour> pixels, Colour transparent);

}  // namespace ostrel::platform
