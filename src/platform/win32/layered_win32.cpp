// Layered windows and window shapes on Windows: the system's own layered
// windows (SetLayeredWindowAttributes) and window regions (SetWindowRgn).
//
// The layered-style rules decide only the two bits that are theirs,
// WS_EX_LAYERED and WS_EX_TRANSPARENT. The other extended styles of our
// windows (tool window, no-activate, topmost) are how the form was made --
// no taskbar button for an overlay, no focus taken by a marker -- and are
// kept, as the Linux backend keeps its window flags: clearing them would give
// a marker a taskbar button and the keyboard focus.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "platform/layered.h"
#include "platform/shape.h"
#include "platform/win32/native_widget.h"
#include "platform/win32/system_handles.h"

namespace ostrel::platform {
namespace {

constexpr DWORD kLayeredBits = WS_EX_LAYERED | WS_EX_TRANSPARENT;
// Rectangles covering every pixel that differs from `key`, row runs merged
// into bands of equal rows, offset by (dx, dy).
std::vector<RECT> OpaqueRuns(Size size, std::span<const Colour> pixels, Colour key, int dx, int dy) {
  std::vector<RECT> rects;
  std::vector<std::pair<int, int>> band;  // runs [x0, x1) of the current band
  std::vector<std::pair<int, int>> row;
  int band_top = 0;
  auto flush = [&](int bottom) {
    for (const auto& [x0, x1] : band) rects.push_back({x0 + dx, band_top + dy, x1 + dx, bottom + dy});
  };
  for (int y = 0; y < size.height; ++y) {
    const Colour* line = pixels.data() + std::size_t(y) * std::size_t(size.width);
    row.clear();
    int x = 0;
    while (x < size.width) {
      while (x < size.width && line[x] == key) ++x;
      const int start = x;
      while (x < size.width && line[x] != key) ++x;
      if (x > start) row.emplace_back(start, x);
    }
    if (y == 0 || row != band) {
      if (y > 0) flush(y);
      band = row;
      band_top = y;
    }
  }
  flush(size.height);
  return rects;
}

UniqueRegion RegionOf(const std::vector<RECT>& rects) {
  if (rects.empty()) return UniqueRegion(CreateRectRgn(0, 0, 0, 0));
  std::vector<std::uint8_t> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  RGNDATAHEADER header{};
  header.dwSize = sizeof(RGNDATAHEADER);
  header.iType = RDH_RECTANGLES;
  header.nCount = static_cast<DWORD>(rects.size());
  header.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  RECT bounds = rects.front();
  for (const RECT& r : rects) UnionRect(&bounds, &bounds, &r);
  header.rcBound = bounds;
  std::memcpy(data.data(), &header, sizeof header);
  std::memcpy(data.data() + sizeof header, rects.data(), rects.size() * sizeof(RECT));
  return UniqueRegion(
      ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data())));
}

}  // namespace

int SetLayeredWindowAttributes(WindowHandle window, const LayeredStyle& style) {
  HWND hwnd = ToHwnd(window);
  if (hwnd == nullptr || !IsWindow(hwnd)) return 0;
  const auto previous = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  const DWORD wanted = (previous & ~kLayeredBits) | (style.extended_style & kLayeredBits);
  if (wanted != previous) SetWindowLongPtrW(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(wanted));
  return ::SetLayeredWindowAttributes(hwnd, static_cast<COLORREF>(style.colour_key), style.alpha,
                                      static_cast<DWORD>(style.flags)) != FALSE
             ? 1
             : 0;
}

int ClipToOpaquePixels(WindowHandle window, Size size, std::span<const Colour> pixels, Colour transparent) {
  HWND hwnd = ToHwnd(window);
  if (hwnd == nullptr || !IsWindow(hwnd) || size.width <= 0 || size.height <= 0 ||
      pixels.size() != std::size_t(size.width) * std::size_t(size.height)) {
    return 0;
  }
  // A window region is measured from the window's top-left corner, the
  // picture from the client area's.
  RECT whole{};
  POINT client{0, 0};
  if (!::GetWindowRect(hwnd, &whole) || !ClientToScreen(hwnd, &client)) return 0;
  UniqueRegion region =
      RegionOf(OpaqueRuns(size, pixels, transparent, client.x - whole.left, client.y - whole.top));
  if (!region) return 0;
  if (SetWindowRgn(hwnd, region.get(), TRUE) == 0) return 0;
  region.release();  // the system owns it now
  return 1;
}

}  // namespace ostrel::platform
