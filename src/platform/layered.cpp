/*
 * Turns opacity, colour key and click-through into style bits and flags, passes them to the
 * backend, and remembers the bits per window. Each call starts from the remembered bits, and a
 * failed call leaves them as they were.
 */
#include "platform/layered.h"

#include <map>

namespace ostrel::platform {
namespace {

std::map<WindowHandle, std::uint32_t>& ExtendedStyles() {
  static std::map<WindowHandle, std::uint32_t> styles;
  return styles;
}

}  // namespace

LayeredStyle ComputeLayeredStyle(std::uint32_t previous_extended_style, int alpha,
                                 std::uint32_t colour_key, bool click_through) {
  LayeredStyle style;
  // From 0, click-through gives 0x80020; a later call without it gives 0x80000, so the mouse is
  // caught again.
  style.extended_style = click_through
                             ? previous_extended_style | kExStyleTransparent | kExStyleLayered
                             : kExStyleLayered;
  style.colour_key = colour_key;
  style.alpha = static_cast<std::uint8_t>(static_cast<std::uint32_t>(alpha) & 0xFFu);
  if (colour_key == 0) {
    style.flags = kLayeredAlpha;
  } else if (style.alpha == 0) {
    style.flags = kLayeredColourKey;
  } else {
    style.flags = kLayeredColourKey | kLayeredAlpha;
  }
  return style;
}

int ApplyLayeredStyle(WindowHandle window, int alpha, std::uint32_t colour_key,
                      bool click_through) {
  const LayeredStyle style =
      ComputeLayeredStyle(ExtendedStyle(window), alpha, colour_key, click_through);
  const int result = SetLayeredWindowAttributes(window, style);
  if (result != 0) ExtendedStyles()[window] = style.extended_style;
  return result;
}

std::uint32_t ExtendedStyle(WindowHandle window) {
  // A lookup with find adds no entry for windows that were never layered.
  const auto found = ExtendedStyles().find(window);
  return found == ExtendedStyles().end() ? 0 : found->second;
}

// Without this, a new window given the same handle would inherit the old bits.
void ForgetExtendedStyle(WindowHandle window) { ExtendedStyles().erase(window); }

}  // namespace ostrel::platform
