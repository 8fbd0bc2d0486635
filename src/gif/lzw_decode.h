// Reads back the table-based image data AppendLzwImageData writes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ostrel::gif {

// Decodes `image_data` (LZW minimum code size byte, data sub-blocks,
// terminator) into `pixel_count` indices. Returns false when the data is
// malformed or holds fewer pixels; `indices` is then unspecified.
bool DecodeLzwImageData(std::span<const std::uint8_t> image_data, std::size_t pixel_count,
                        std::vector<std::uint8_t>& indices);

}  // namespace ostrel::gif
