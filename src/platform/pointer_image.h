#pragma once
// The mouse pointer drawn into recorded frames: our own 32x32 arrow, white
// with a one-pixel black outline, 25 pixels tall, its tip at pixel (2, 4),
// stored as a 16-colour Windows cursor (.cur) file of 766 bytes whose
// hotspot is the tip. Pixels outside the arrow are transparent through the
// file's AND mask.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/geometry.h"

namespace ostrel::platform {

inline constexpr std::size_t kPointerImageBytes = 766;
inline constexpr int kPointerImageSide = 32;
inline constexpr Point kPointerHotspot{2, 4};

// The whole .cur file.
std::span<const std::uint8_t, kPointerImageBytes> PointerImage();

}  // namespace ostrel::platform
