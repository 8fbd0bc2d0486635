#pragma once
// Where the screen's pixels go in a capture of a screen rectangle: every
// backend normalises the rectangle, makes a black BMP of its size and fills
// in the part that lies on the screen.
#include <cstddef>
#include <optional>

#include "platform/geometry.h"

namespace ostrel::platform {

struct CaptureArea {
  Rect area;       // the rectangle normalised (an inverted one counts by its size)
  Rect on_screen;  // the part of `area` on the screen; empty when none is

  int Width() const { return area.right - area.left; }
  int Height() const { return area.bottom - area.top; }
  bool AnyOnScreen() const { return on_screen.left < on_screen.right && on_screen.top < on_screen.bottom; }
  // Where on_screen's top-left pixel lies in a 32-bit top-down BMP of the
  // area (bmp_file.h), counted from the start of the file.
  std::size_t FirstOnScreenByte() const;
};

// The capture of [left, right) x [top, bottom) on a screen covering `screen`.
// Nothing when the rectangle is empty or a side is longer than an int holds.
std::optional<CaptureArea> PlanCapture(int left, int top, int right, int bottom, const Rect& screen);

}  // namespace ostrel::platform
