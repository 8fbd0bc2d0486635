// Reads a PNG frame of the corpus into 0xAARRGGBB pixels.
#pragma once

#include <string>
#include <vector>

#include "gif/image.h"

struct libdeflate_decompressor;

namespace ostrel::bench {

// Reusable buffers, so a clip of hundreds of frames allocates once.
class PngReader {
 public:
  PngReader();
  ~PngReader();
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  bool Read(const std::string& path, std::vector<gif::Pixel>& pixels, int& width, int& height);

 private:
  bool ReadPlain(std::vector<gif::Pixel>& pixels, int& width, int& height);

  libdeflate_decompressor* inflater_;
  std::vector<unsigned char> file_, compressed_, rows_;
};

}  // namespace ostrel::bench
