#pragma once
// The BMP layout this program produces for captures and canvas read-backs:
// 32 bits per pixel, top-down rows, BI_RGB, pixels as 0x00RRGGBB words
// (bytes B, G, R, 0). Cheap to build and to compare byte for byte.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/geometry.h"

namespace ostrel::platform {

inline constexpr std::size_t kBmpHeaderSize = 54;

// A BMP file of `width` x `height` whose pixel rows are left for the caller
// to fill (the first row starts at offset kBmpHeaderSize).
ImageBytes MakeBmp32(int width, int height);

// When `file` is a BMP of exactly our layout, its size and first pixel row;
// (4 bytes a pixel, rows packed, not 4-byte aligned in memory); otherwise
// nullptr. Lets readers of our own files skip a general decoder.
const std::uint8_t* Bmp32Rows(std::span<const std::uint8_t> file, Size& size);

}  // namespace ostrel::platform
