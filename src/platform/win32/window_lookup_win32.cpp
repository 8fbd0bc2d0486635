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
#include <cstring>
#include <limits>

#include "platform/bmp_file.h"
#include "platform/screen.h"
#include "platform/win32/dib_surface.h"
#include "platform/win32/native_widget.h"
#include "platform/win32/system_handles.h"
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
  const UniqueRegion region(CreateRectRgn(0, 0, 0, 0));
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

// Whether PrintWindow gives what the window shows. On Windows it renders the
// window from the compositor's copy, covered parts included. Wine has no
// such copy: its PrintWindow only asks the window to paint itself through
// WM_PRINT, which many windows there answer with nothing (an edit control
// comes back black), so the screen is the better source under Wine.
bool PrintWindowShowsContent() {
  static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return !wine;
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
  const DibSurface surface({whole_width, whole_height});
  if (surface.Dc() == nullptr) return {};
  if (!PrintWindow(window, surface.Dc(), PW_RENDERFULLCONTENT)) return {};
  GdiFlush();

  ImageBytes bmp = MakeBlackBmp32(width, height);
  if (bmp.empty()) return {};
  // The overlap of the printed window and the area, in the area's pixels.
  const int x0 = std::max(0, static_cast<int>(whole.left - area.left));
  const int y0 = std::max(0, static_cast<int>(whole.top - area.top));
  const int x1 = std::min(width, static_cast<int>(whole.right - area.left));
  const int y1 = std::min(height, static_cast<int>(whole.bottom - area.top));
  for (int y = y0; y < y1; ++y) {
    const std::uint32_t* src = surface.Row(y + area.top - whole.top) + (x0 + area.left - whole.left);
    std::uint8_t* out = bmp.data() + kBmpHeaderBytes + (std::size_t(y) * std::size_t(width) + std::size_t(x0)) * 4;
    for (int x = x0; x < x1; ++x, ++src, out += 4) {
      const std::uint32_t pixel = *src & 0x00FFFFFFu;
      std::memcpy(out, &pixel, 4);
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
  if (top_level == GetDesktopWindow()) return ToWindowHandle(top_level);
  return ToWindowHandle(SmallestControlAt(top_level, point));
}

bool GetWindowRect(WindowHandle window, Rect& rect) {
  RECT found{};
  if (!VisibleRect(ToHwnd(window), found)) return false;
  rect = {found.left, found.top, found.right, found.bottom};
  return true;
}

ImageBytes SnapshotWindow(WindowHandle window, int width, int height) {
  HWND hwnd = ToHwnd(window);
  RECT area{};
  if (!VisibleRect(hwnd, area)) return {};
  if (width > 0 && height > 0) {
    area.right = area.left + width;
    area.bottom = area.top + height;
  }
  if (hwnd != GetDesktopWindow() && PrintWindowShowsContent()) {
    ImageBytes printed = PrintedWindow(hwnd, area);
    if (!printed.empty()) return printed;
  }
  // What the window shows is then what the screen shows where it lies.
  return CaptureScreenRect(area.left, area.top, area.right, area.bottom);
}

}  // namespace ostrel::platform
