/*
 * Clips a requested rectangle to the screen and finds where the visible part lands in the
 * capture's BMP. PlanCapture sorts the edges first, so swapped corners give the same area. A
 * rectangle wholly off the screen still yields a capture, with on_screen left empty.
 */
#include "platform/capture_area.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/bmp_file.h"

namespace ostrel::platform {

std::size_t CaptureArea::FirstOnScreenByte() const {
  const std::size_t stride = std::size_t(Width()) * 4;
  // Meaningful only when AnyOnScreen() is true. For an area from (-10, -5) to (90, 45) on a screen
  // starting at (0, 0): 54 + 5 * 400 + 10 * 4 = 2094.
  return kBmpHeaderBytes + std::size_t(on_screen.top - area.top) * stride +
         std::size_t(on_screen.left - area.left) * 4;
}

std::optional<CaptureArea> PlanCapture(int left, int top, int right, int bottom, const Rect& screen) {
  // In 64 bits: right - left can overflow an int.
  const std::int64_t x0 = std::min<std::int64_t>(left, right);
  const std::int64_t x1 = std::max<std::int64_t>(left, right);
  const std::int64_t y0 = std::min<std::int64_t>(top, bottom);
  const std::int64_t y1 = std::max<std::int64_t>(top, bottom);
  constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
  if (x1 == x0 || y1 == y0 || x1 - x0 > kIntMax || y1 - y0 > kIntMax) return std::nullopt;

  CaptureArea capture;
  capture.area = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
  const Rect& a = capture.area;
  const Rect overlap{std::max(a.left, screen.left), std::max(a.top, screen.top), std::min(a.right, screen.right),
                     std::min(a.bottom, screen.bottom)};
  if (overlap.left < overlap.right && overlap.top < overlap.bottom) capture.on_screen = overlap;
  return capture;
}

}  // namespace ostrel::platform
