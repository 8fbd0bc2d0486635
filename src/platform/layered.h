#pragma once
// Layered windows: uniform opacity, an optional colour key (pixels of exactly
// that colour become fully transparent and let the mouse through) and an
// optional click-through mode.
//
// The style bits and flags follow the classic layered-window model, so the
// rules are the same on every backend:
// - only the low byte of alpha counts (256 behaves as 0);
// - colour key 0 means no key (black cannot be keyed);
// - a keyed window with alpha 0 is opaque apart from the key colour;
// - click-through keeps the window's other extended styles and adds
//   TRANSPARENT and LAYERED; otherwise LAYERED becomes the whole style.
//
// GUI thread only.
#include <cstdint>

#include "platform/geometry.h"

namespace ostrel::platform {

// Extended style bits.
inline constexpr std::uint32_t kExStyleTransparent = 0x20;    // mouse passes through
inline constexpr std::uint32_t kExStyleLayered = 0x80000;
// Layered attribute flags.
inline constexpr std::uint32_t kLayeredColourKey = 1;
inline constexpr std::uint32_t kLayeredAlpha = 2;

struct LayeredStyle {
  std::uint32_t extended_style = 0;
  std::uint32_t colour_key = 0;  // 0x00BBGGRR
  std::uint8_t alpha = 255;
  std::uint32_t flags = 0;       // kLayeredColourKey | kLayeredAlpha
  bool operator==(const LayeredStyle&) const = default;
};

// The style a window with `previous_extended_style` gets from ApplyLayeredStyle.
LayeredStyle ComputeLayeredStyle(std::uint32_t previous_extended_style, int alpha,
                                 std::uint32_t colour_key, bool click_through);

// Makes `window` (a window of this program) layered. Returns nonzero on success.
int ApplyLayeredStyle(WindowHandle window, int alpha = 0, std::uint32_t colour_key = 0,
                      bool click_through = false);

// The extended style this module last gave the window (0 if none).
std::uint32_t ExtendedStyle(WindowHandle window);

// Backend use only.
// Shows `window` with the style; nonzero on success.
int SetLayeredWindowAttributes(WindowHandle window, const LayeredStyle& style);
// Called by the backend when a window with a recorded style is destroyed.
void ForgetExtendedStyle(WindowHandle window);

}  // namespace ostrel::platform
