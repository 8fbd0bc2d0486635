#pragma once
// The BMP files our screen captures produce: 32 bits per pixel, top-down,
// uncompressed (BI_RGB). Each row is width * 4 bytes (no padding needed),
// each pixel stored as blue, green, red, 0 -- in memory the same as a
// 0x00RRGGBB value on a little-endian machine.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/geometry.h"

namespace ostrel::platform {

// BITMAPFILEHEADER (14 bytes) + BITMAPINFOHEADER (40 bytes): where the
// pixels start.
inline constexpr std::size_t kBmpHeaderBytes = 14 + 40;

// The whole file size of such a BMP of width x height pixels, or 0 when the
// picture is empty or too large for the format's 32-bit size fields.
std::uint64_t Bmp32FileBytes(int width, int height);

// Such a BMP, all pixels black; empty bytes when Bmp32FileBytes() is 0.
ImageBytes MakeBlackBmp32(int width, int height);

// When `file` is a BMP of exactly this layout, its size and its first pixel
// row (rows packed, 4 bytes a pixel, not 4-byte aligned in memory); otherwise
// nullptr. Lets readers of our own files skip a general decoder.
const std::uint8_t* Bmp32Rows(std::span<const std::uint8_t> file, Size& size);

}  // namespace ostrel::platform
