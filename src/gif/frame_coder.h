// Turns one frame's changed area into palette + LZW data.
#pragma once

#include <cstdint>
#include <vector>

#include "gif/image.h"
#include "gif/quantize.h"

namespace ostrel::gif {

enum class DitherMode { kNone, kErrorDiffusion };

// The area of a frame to encode. Pixels that did not change since the frame
// before carry kSkipBit; they may be drawn transparent (or in their own colour
// when that is cheaper), since the picture below already shows them.
struct FrameRegion {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;  // width x height
  bool has_unchanged = false;
  DitherMode dither = DitherMode::kNone;
};

struct EncodedRegion {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int table_bits = 1;          // colour table holds 2^table_bits entries
  int transparent_index = -1;  // -1: none
  bool exact = false;          // every changed pixel kept its colour
  std::vector<std::uint8_t> colour_table;  // 3 * 2^table_bits bytes
  std::vector<std::uint8_t> image_data;    // LZW minimum code size, sub-blocks, terminator
};

EncodedRegion EncodeRegion(const FrameRegion& region);

}  // namespace ostrel::gif
