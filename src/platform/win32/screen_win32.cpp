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
#include <memory>
#include <optional>

#include "platform/bmp_file.h"
#include "platform/capture_area.h"
#include "platform/screen.h"
#include "platform/win32/dib_surface.h"
#include "platform/win32/system_handles.h"

namespace ostrel::platform {
namespace {

// The surface captures are read into, kept between captures; it only grows.
// Null when the system could not give one of the size needed.
DibSurface* CaptureSurface(int width, int height) {
  static std::unique_ptr<DibSurface> surface;
  const Size kept = surface ? surface->PixelSize() : Size{};
  if (kept.width < width || kept.height < height) {
    surface = std::make_unique<DibSurface>(Size{std::max(width, kept.width), std::max(height, kept.height)});
  }
  return surface->Dc() != nullptr ? surface.get() : nullptr;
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
  // Beyond the monitors the rest stays black (what the screen DC gives there
  // is not defined).
  const RECT screen = VirtualScreen();
  const std::optional<CaptureArea> capture =
      PlanCapture(left, top, right, bottom, {screen.left, screen.top, screen.right, screen.bottom});
  if (!capture) return {};
  ImageBytes bmp = MakeBlackBmp32(capture->Width(), capture->Height());
  if (bmp.empty() || !capture->AnyOnScreen()) return bmp;

  const Rect& on = capture->on_screen;
  const int on_width = on.right - on.left;
  const int on_height = on.bottom - on.top;
  DibSurface* surface = CaptureSurface(on_width, on_height);
  if (surface == nullptr) return {};
  {
    const WindowDc screen_dc(nullptr);
    if (screen_dc.get() == nullptr) return {};
    // No CAPTUREBLT: the desktop compositor hands BitBlt the screen as shown,
    // translucent windows included, and CAPTUREBLT would make the system
    // hide and show the mouse pointer at every capture, so it would blink
    // through a whole recording.
    if (!BitBlt(surface->Dc(), 0, 0, on_width, on_height, screen_dc.get(), on.left, on.top, SRCCOPY)) {
      return {};
    }
  }
  GdiFlush();

  const std::size_t stride = std::size_t(capture->Width()) * 4;
  std::uint8_t* first = bmp.data() + capture->FirstOnScreenByte();
  for (int y = 0; y < on_height; ++y) {
    const std::uint32_t* src = surface->Row(y);
    std::uint8_t* out = first + std::size_t(y) * stride;
    for (int x = 0; x < on_width; ++x) {
      // The fourth byte is whatever the driver left (layered windows leave
      // alpha there); cleared so equal screens always give equal bytes.
      const std::uint32_t pixel = src[x] & 0x00FFFFFFu;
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
