#pragma once
// Decoding whole image files into pixels, for the GIF encoder's frames.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/geometry.h"

namespace ostrel::platform {

// Decodes a BMP, JPEG, GIF or PNG file (the first frame of an animation).
// On success `size` is the picture's size and `pixels` holds
// size.width * size.height values 0xAARRGGBB (alpha, red, green, blue; an
// opaque picture has AA = FF), rows from the top, no padding. Returns false
// and leaves both untouched when the bytes are empty or do not decode.
bool DecodeImageFile(std::span<const std::uint8_t> file, Size& size,
                     std::vector<std::uint32_t>& pixels);

}  // namespace ostrel::platform
