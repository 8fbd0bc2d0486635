// Reads a GIF file block by block to find how much of it is whole: what a
// recording's file holds after the program died while writing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace ostrel::gif {

struct GifScan {
  bool is_gif = false;               // a GIF header and logical screen were read
  std::uint64_t whole_length = 0;    // bytes up to the end of the last whole image
  std::uint64_t images = 0;          // whole images in those bytes
  bool has_trailer = false;          // the trailer follows them (the file is finished)
};

// Gives up to `size` bytes into `out`; fewer only at the end of the input.
using ByteSource = std::function<std::size_t(std::uint8_t* out, std::size_t size)>;

GifScan ScanGif(const ByteSource& source);
GifScan ScanGif(std::span<const std::uint8_t> bytes);

}  // namespace ostrel::gif
