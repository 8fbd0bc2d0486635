// One picture as a GIF89a file in memory (for the image transcoder).
#pragma once

#include <cstdint>
#include <vector>

#include "gif/frame_coder.h"
#include "gif/image.h"

namespace ostrel::gif {

// Encodes `image` as a single-image GIF89a file with a global colour table:
// its exact colours when there are at most 256, a quantised palette
// otherwise. Returns an empty vector when the image is empty, larger than
// 65535 on a side, or its pixel vector is too short.
std::vector<std::uint8_t> EncodeSingleFrameGif(const DecodedImage& image, DitherMode dither = DitherMode::kNone);

}  // namespace ostrel::gif
