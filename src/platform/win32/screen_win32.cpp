// The live screen on Windows: its size, the pointer, and captures of
// rectangles.
//
// The manifest makes the process per-monitor DPI aware, so GetSystemMetrics,
// GetCursorPos and the screen DC all speak physical pixels: no scaling here.
//
// A capture is a BitBlt from the screen DC into a DIB section kept between
// captures (a recording captures the same rectangle many times a second), then
// one copy into the BMP file. The mouse pointer is never in it: BitBlt leaves
// the cursor out, and the recording draws its own pointer on the frame.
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
#include "platform/win32/gdi_owners.h"

namespace ostrel::platform {
namespace {

// The surface captures are read into; it only ever grows.
win32::DibSurface& CaptureSurface() {
  static win32::DibSurface surface;
  return surface;
}

bool ReserveCaptureSurface(int width, int height) {
  win32::DibSurface& surface = CaptureSurface();
  if (surface.dc() != nullptr && surface.width() >= width && surface.height() >= height) return true;
  return surface.Create(std::max(width, surface.width()), std::max(height, surface.height()));
}

// The area every monitor together covers, in screen pixels.
RECT VirtualScreen() {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

}  // namespace

Size PrimaryScreenSize() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

Point PointerPosition() {
  POINT at{};
  if (!GetCursorPos(&at)) return {};  // e.g. on a secure desktop
  return {at.x, at.y};
}

ImageBytes CaptureScreenRect(int left, int top, int right, int bottom) {
  // Normalise in 64 bits: right - left can overflow an int.
  const std::int64_t x0 = std::min<std::int64_t>(left, right);
  const std::int64_t x1 = std::max<std::int64_t>(left, right);
  const std::int64_t y0 = std::min<std::int64_t>(top, bottom);
  const std::int64_t y1 = std::max<std::int64_t>(top, bottom);
  const std::int64_t width = x1 - x0;
  const std::int64_t height = y1 - y0;
  constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
  if (width == 0 || height == 0 || width > kIntMax || height > kIntMax) return {};

  ImageBytes bmp = MakeBlackBmp32(static_cast<int>(width), static_cast<int>(height));
  if (bmp.empty()) return {};

  // The part of the rectangle that lies on some monitor; the rest stays black
  // (what the screen DC gives beyond the monitors is not defined).
  const RECT screen = VirtualScreen();
  const std::int64_t on_x0 = std::max<std::int64_t>(x0, screen.left);
  const std::int64_t on_y0 = std::max<std::int64_t>(y0, screen.top);
  const std::int64_t on_x1 = std::min<std::int64_t>(x1, screen.right);
  const std::int64_t on_y1 = std::min<std::int64_t>(y1, screen.bottom);
  if (on_x0 >= on_x1 || on_y0 >= on_y1) return bmp;
  const int on_width = static_cast<int>(on_x1 - on_x0);
  const int on_height = static_cast<int>(on_y1 - on_y0);

  if (!ReserveCaptureSurface(on_width, on_height)) return {};
  win32::DibSurface& surface = CaptureSurface();
  {
    const win32::WindowDc screen_dc(nullptr);
    if (screen_dc.get() == nullptr) return {};
    // CAPTUREBLT: layered (translucent) windows are part of what the user
    // sees, so they are part of the capture.
    if (!BitBlt(surface.dc(), 0, 0, on_width, on_height, screen_dc.get(), static_cast<int>(on_x0),
                static_cast<int>(on_y0), SRCCOPY | CAPTUREBLT)) {
      return {};
    }
  }
  GdiFlush();

  const std::size_t stride = std::size_t(width) * 4;
  std::uint8_t* first = bmp.data() + kBmpHeaderBytes + std::size_t(on_y0 - y0) * stride + std::size_t(on_x0 - x0) * 4;
  for (int y = 0; y < on_height; ++y) {
    const std::uint8_t* src = surface.Row(y);
    std::uint8_t* out = first + std::size_t(y) * stride;
    for (int x = 0; x < on_width; ++x) {
      // The fourth byte is whatever the driver left (layered windows leave
      // alpha there); cleared so equal screens always give equal bytes.
      std::uint32_t pixel;
      std::memcpy(&pixel, src + std::size_t(x) * 4, 4);
      pixel &= 0x00FFFFFFu;
      std::memcpy(out + std::size_t(x) * 4, &pixel, 4);
    }
  }
  return bmp;
}

ImageBytes SnapshotScreen() {
  // Hiding our windows is immediate, but the programs behind them repaint
  // what they uncover on their own threads, and the compositor may still be
  // fading the hidden windows out: let both finish.
  GdiFlush();
  DwmFlush();
  Sleep(120);
  DwmFlush();
  const Size size = PrimaryScreenSize();
  return CaptureScreenRect(0, 0, size.width, size.height);
}

bool TranslucencyAvailable() {
  // Windows has blended layered windows with what lies below them since
  // long before desktop composition, and composition cannot be turned off
  // since Windows 8, so the answer is always yes. (Under Wine the blending
  // is done by the X server's compositing manager: without one, Wine shows
  // translucent windows opaque, and nothing a Windows program can ask tells
  // it so.)
  return true;
}

}  // namespace ostrel::platform
