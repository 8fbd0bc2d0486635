// Turns one frame's changed area into palette + LZW data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gif/image.h"
#include "gif/exact_palette.h"
#include "gif/nearest_colour.h"
#include "gif/pixel_buffer.h"
#include "gif/quantize.h"

namespace ostrel::gif {

enum class DitherMode { kNone, kErrorDiffusion };

// Whether a frame's picture is likely to stay on screen: a change that
// follows a change of much the same area (scrolling, playing video) is
// soon drawn over again, one after a still screen (a new page, a dialog)
// tends to stay.
enum class Motion { kSettled, kMoving };

// A frame split into parts shows each part but the last for this long
// (1/100 s): browsers show shorter delays as 1/10 s.
inline constexpr int kPartDelayCs = 2;

// The file's global colour table, made from the first frame's palette. The
// entry after the colours is left free to serve as the transparent index.
struct SharedPalette {
  std::vector<Pixel> colours;  // at most 255, in the order the frame's coder made them
  // Where each of `colours` sits in the file's table (identity beyond them).
  std::array<std::uint8_t, 256> file_index{};
  int table_bits = 1;
};

// The area of a frame to encode. Pixels that did not change since the frame
// before carry kSkipBit; they may be drawn transparent (or in their own colour
// when that is cheaper), since the picture below already shows them.
struct FrameRegion {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  PixelBuffer pixels;  // width x height (the vector may be longer; unset when sized)
  bool has_unchanged = false;
  DitherMode dither = DitherMode::kNone;
  int delay_cs = 10;  // how long the frame is shown: weighs what a half-drawn frame costs
  Motion motion = Motion::kSettled;
  // The first frame: its palette (at most 255 colours, unless it needs 256 to
  // stay exact) becomes the global table, and it uses no local table.
  bool make_shared = false;
  // Later frames: the global table, used instead of a local one when that is
  // smaller and keeps every pixel that the local palette would.
  std::shared_ptr<const SharedPalette> shared;
};

struct EncodedRegion {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int table_bits = 1;          // colour table holds 2^table_bits entries
  int transparent_index = -1;  // -1: none
  bool exact = false;          // every changed pixel kept its colour
  bool local_table = true;     // false: drawn with the global table
  std::vector<Pixel> shared_colours;  // set when this frame made the global table
  std::array<std::uint8_t, 256> shared_file_index{};  // see SharedPalette::file_index
  std::vector<std::uint8_t> colour_table;  // 3 * 2^table_bits bytes
  std::vector<std::uint8_t> image_data;    // LZW minimum code size, sub-blocks, terminator
};

// The region as one image. With a `limit`, an image whose colour table and
// data would take more than `limit` bytes is not finished: its image data
// is then empty.
EncodedRegion EncodeRegion(const FrameRegion& region, std::size_t limit = SIZE_MAX);

// The region as one image, or as up to `max_parts` images of separate
// clusters of changes when that gives fewer bytes.
std::vector<EncodedRegion> EncodeFrame(const FrameRegion& region, int max_parts);

}  // namespace ostrel::gif
