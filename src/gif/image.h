// Decoded pictures as the encoder sees them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace ostrel::gif {

// One pixel is a 32-bit value 0xXXRRGGBB ("XRGB"): red in bits 16-23, green in
// bits 8-15, blue in bits 0-7. The top byte is ignored by the encoder. In
// little-endian memory this is the same byte order as BGRA / BGRX scanlines.
using Pixel = std::uint32_t;

constexpr Pixel MakePixel(unsigned r, unsigned g, unsigned b) {
  return (Pixel{r & 0xFF} << 16) | (Pixel{g & 0xFF} << 8) | Pixel{b & 0xFF};
}
constexpr unsigned RedOf(Pixel p) { return (p >> 16) & 0xFF; }
constexpr unsigned GreenOf(Pixel p) { return (p >> 8) & 0xFF; }
constexpr unsigned BlueOf(Pixel p) { return p & 0xFF; }

// Squared distance of two colours in RGB, the measure of colour error.
constexpr std::uint32_t SquaredDistance(Pixel a, Pixel b) {
  const int dr = static_cast<int>(RedOf(a)) - static_cast<int>(RedOf(b));
  const int dg = static_cast<int>(GreenOf(a)) - static_cast<int>(GreenOf(b));
  const int db = static_cast<int>(BlueOf(a)) - static_cast<int>(BlueOf(b));
  return static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
}

// A picture of width x height pixels, rows top to bottom, no padding.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;
};

// Turns the bytes of a whole image file into pixels. Returns false (and may
// leave `out` in any state) when the bytes are not a picture it can read.
using ImageDecoder = std::function<bool(std::span<const std::uint8_t>, DecodedImage&)>;

}  // namespace ostrel::gif
