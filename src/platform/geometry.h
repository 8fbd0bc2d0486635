#pragma once
// Small value types shared by every layer that talks to the platform.
#include <cstdint>
#include <vector>

namespace ostrel::platform {

// Physical pixels of the primary screen, everywhere.
struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// A rectangle as a designer places it: left, top, width, height.
struct Bounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Bounds&) const = default;
};

// A rectangle by its edges in screen pixels; right and bottom are exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const Rect&) const = default;
};

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Colour&) const = default;
};

// The system's handle of a top-level window (an X11 window id on Linux,
// an HWND value on Windows). 0 means no window.
using WindowHandle = std::uint64_t;

// One whole image file (BMP, JPEG, GIF, ...) in memory; empty means no image.
using ImageBytes = std::vector<std::uint8_t>;

}  // namespace ostrel::platform
