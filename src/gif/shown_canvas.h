// What a viewer shows after each image written so far, to code a written
// image's unchanged pixels in the colour already on screen where that
// compresses better.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gif/frame_coder.h"

namespace ostrel::gif {

// The workers code each frame without knowing what the frames before it
// left on screen: an unchanged pixel is transparent, or its own colour
// when the palette holds it exactly. Once the frames are in order, every
// pixel that shows the same either way (transparent, or the palette entry
// of the colour on screen) may take either index; this recodes an image
// with short transparent stretches in the colour on screen and the other
// index offered to the coder, and keeps the result when it is smaller. The
// decoded picture stays the same.
class ShownCanvas {
 public:
  // A canvas of width x height on which nothing is known to be shown yet.
  void Reset(int width, int height);
  void Release();
  // Recodes `image` (drawn with `colour_table`, its own or the global one)
  // when that is smaller, then draws it. An image that cannot be read back
  // leaves what it covers unknown.
  void RecodeAndDraw(EncodedRegion& image, std::span<const std::uint8_t> colour_table);

 private:
  // An image without transparency, not read back yet.
  struct Deferred {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> image_data;
    std::vector<std::uint8_t> colour_table;
  };
  static constexpr std::size_t kMaxDeferred = 4;
  void DrawDeferred();
  // Marks the part of a box on the canvas as unknown.
  void Forget(int left, int top, int width, int height);

  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> shown_;  // kUnknown where no image has drawn yet
  std::vector<Deferred> deferred_;  // drawn after what shown_ holds, in order
  std::vector<std::uint8_t> indices_;
  std::vector<std::int16_t> own_;  // the index showing what is on screen, -1: none
  struct Stretch {
    std::uint32_t begin, end;  // pixels of the image
  };
  std::vector<Stretch> stretches_;  // to draw in the colour on screen
  std::vector<std::uint8_t> recoded_;
  std::vector<std::uint8_t> alternatives_;
  std::vector<std::uint8_t> data_;
};

}  // namespace ostrel::gif
