// Renumbers the colour indices inside LZW image data without coding it
// again.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ostrel::gif {

// Rewrites `image_data` (LZW minimum code size byte, data sub-blocks,
// terminator) so that it decodes to new_index[i] wherever it decoded to i.
// Only the codes of single indices change; every code keeps its width, so
// the data keeps its size. Every new_index must be below 2^min_code_size.
// Returns false, leaving `out` unspecified, when the data is malformed.
bool ReindexLzwImageData(std::span<const std::uint8_t> image_data, std::span<const std::uint8_t> new_index,
                         std::vector<std::uint8_t>& out);

}  // namespace ostrel::gif
