// Windows and controls at a point on Windows.
//
// WindowFromPoint alone stops early: it passes over disabled controls and
// over controls that declare themselves see-through to the mouse (static
// texts, group boxes), answering with their parent instead. So it is asked
// only for the top-level window at the point -- it knows which top-level
// windows take the mouse there (regions, colour keys, click-through layered
// windows such as our marker host) -- and the controls inside are searched
// by their rectangles, down to the smallest one that holds the point.
//
// GUI thread only.
#include <windows.h>
#include <dwmapi.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/bmp_file.h"
#include "platform/screen.h"
#include "platform/win32/gdi_owners.h"
#include "platform/window_lookup.h"

namespace ostrel::platform {
namespace {

bool ClickThrough(HWND window) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  return (style & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT);
}

// Whether `child` shows at the screen point: visible, not click-through,
// inside its rectangle and inside its window region, if it has one.
bool ShowsAt(HWND child, POINT at, RECT& rect) {
  if (!IsWindowVisible(child) || ClickThrough(child)) return false;
  if (!::GetWindowRect(child, &rect) || !PtInRect(&rect, at)) return false;
  const win32::Region region(CreateRectRgn(0, 0, 0, 0));
  if (region && GetWindowRgn(child, region.get()) != ERROR) {
    return PtInRegion(region.get(), at.x - rect.left, at.y - rect.top) != FALSE;
  }
  return true;
}

// The smallest control of `parent` (at any depth) that shows at the point;
// `parent` itself when none does. Among equal sizes the topmost wins.
HWND SmallestControlAt(HWND parent, POINT at) {
  HWND current = parent;
  for (int depth = 0; depth < 64; ++depth) {
    HWND best = nullptr;
    std::int64_t best_area = std::numeric_limits<std::int64_t>::max();
    for (HWND child = GetWindow(current, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT rect{};
      if (!ShowsAt(child, at, rect)) continue;
      const std::int64_t area = std::int64_t{rect.right - rect.left} * (rect.bottom - rect.top);
      if (area < best_area) {
        best = child;
        best_area = area;
      }
    }
    if (best == nullptr) break;
    current = best;
  }
  return current;
}

// The screen rectangle of a live window, as the user sees it.
bool VisibleRect(HWND window, RECT& rect) {
  if (window == nullptr || !IsWindow(window)) return false;
  // A top-level window's GetWindowRect includes the invisible borders the
  // system adds for resizing; the compositor knows the visible frame.
  const bool top_level = (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) == 0;
  if (top_level && DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &rect, sizeof rect) == S_OK &&
      rect.right > rect.left && rect.bottom > rect.top) {
    return true;
  }
  return ::GetWindowRect(window, &rect) != FALSE;
}

// The window drawn by itself (PrintWindow), covered parts included, cut to
// `area` (screen pixels) with black beyond the window. Empty when the
// window cannot draw itself that way.
ImageBytes PrintedWindow(HWND window, const RECT& area) {
  RECT whole{};
  if (!::GetWindowRect(window, &whole)) return {};
  const int whole_width = whole.right - whole.left;
  const int whole_height = whole.bottom - whole.top;
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (whole_width <= 0 || whole_height <= 0 || width <= 0 || height <= 0) return {};
  win32::DibSurface surface;
  if (!surface.Create(whole_width, whole_height)) return {};
  if (!PrintWindow(window, surface.dc(), PW_RENDERFULLCONTENT)) return {};
  GdiFlush();

  ImageBytes bmp = MakeBlackBmp32(width, height);
  if (bmp.empty()) return {};
  // The overlap of the printed window and the area, in the area's pixels.
  const int x0 = std::max(0, static_cast<int>(whole.left - area.left));
  const int y0 = std::max(0, static_cast<int>(whole.top - area.top));
  const int x1 = std::min(width, static_cast<int>(whole.right - area.left));
  const int y1 = std::min(height, static_cast<int>(whole.bottom - area.top));
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* src = surface.Row(y + area.top - whole.top) + std::size_t(x0 + area.left - whole.left) * 4;
    std::uint8_t* out = bmp.data() + kBmpHeaderBytes + (std::size_t(y) * std::size_t(width) + std::size_t(x0)) * 4;
    for (int x = x0; x < x1; ++x, src += 4, out += 4) {
      out[0] = src[0];
      out[1] = src[1];
      out[2] = src[2];
      out[3] = 0;
    }
  }
  return bmp;
}

}  // namespace

WindowHandle WindowFromPoint(Point at) {
  const POINT point{at.x, at.y};
  HWND hit = ::WindowFromPoint(point);
  if (hit == nullptr) return 0;
  HWND top_level = GetAncestor(hit, GA_ROOT);
  if (top_level == nullptr) top_level = hit;
  // Nothing but the desktop there (its children are every top-level window).
  if (top_level == GetDesktopWindow()) return win32::ToWindowHandle(top_level);
  return win32::ToWindowHandle(SmallestControlAt(top_level, point));
}

bool GetWindowRect(WindowHandle window, Rect& rect) {
  RECT found{};
  if (!VisibleRect(win32::ToHwnd(window), found)) return false;
  rect = {found.left, found.top, found.right, found.bottom};
  return true;
}

ImageBytes SnapshotWindow(WindowHandle window, int width, int height) {
  HWND hwnd = win32::ToHwnd(window);
  RECT area{};
  if (!VisibleRect(hwnd, area)) return {};
  if (width > 0 && height > 0) {
    area.right = area.left + width;
    area.bottom = area.top + height;
  }
  if (hwnd != GetDesktopWindow()) {
    ImageBytes printed = PrintedWindow(hwnd, area);
    if (!printed.empty()) return printed;
  }
  // What the window shows is then what the screen shows where it lies.
  return CaptureScreenRect(area.left, area.top, area.right, area.bottom);
}

}  // namespace ostrel::platform
