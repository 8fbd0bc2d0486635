#pragma once
// Pictures for the codec tests, and an independent GIF reader and writer
// (giflib) to check our results against.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/geometry.h"

namespace ostrel::testing {

// width x height pixels 0xRRGGBB, rows from the top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  bool operator==(const Picture&) const = default;
};

// A picture of 12 distinct colours in stripes and blocks: at most 256
// colours, so every lossless format must give it back exactly.
Picture FewColourPicture(int width, int height);

// The picture as a 32-bit top-down BMP file, the kind screen captures give.
platform::ImageBytes ToBmp(const Picture& picture);

// The first image of a GIF file through giflib's DGifSlurp, or nothing when
// giflib cannot read it.
std::optional<Picture> DecodeGifWithGiflib(std::span<const std::uint8_t> gif);

// The picture (at most 256 colours) written as a GIF by giflib.
platform::ImageBytes EncodeGifWithGiflib(const Picture& picture);

}  // namespace ostrel::testing
