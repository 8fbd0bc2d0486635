// A Windows bitmap (.bmp) reader with no outside dependencies.
#pragma once

#include "gif/image.h"

namespace ostrel::gif {

// Largest picture the reader accepts, in pixels (also bounds each side to
// 65535, the most a GIF can hold).
inline constexpr std::uint64_t kMaxBmpPixels = std::uint64_t{1} << 28;

// Reads a whole BMP file: BITMAPCOREHEADER or BITMAPINFOHEADER and its V4/V5
// successors; 1, 4, 8 bits with a colour table, 16, 24 and 32 bits, BI_RGB and
// BI_BITFIELDS; bottom-up and top-down. Every size and offset is checked
// before use; any malformed or truncated input returns false.
bool DecodeBmp(std::span<const std::uint8_t> bytes, DecodedImage& out);

}  // namespace ostrel::gif
