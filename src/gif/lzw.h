// GIF's variable-width LZW compression.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ostrel::gif {

// Appends a table-based image data block: the LZW minimum code size byte, the
// compressed codes in data sub-blocks of at most 255 bytes, and the block
// terminator. Every index must be below 2^min_code_size; min_code_size is 2..8.
void AppendLzwImageData(std::span<const std::uint8_t> indices, int min_code_size,
                        std::vector<std::uint8_t>& out);

}  // namespace ostrel::gif
