// GIF's variable-width LZW compression.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ostrel::gif {

// What the coder does once its 4096-entry string table is full.
enum class LzwClear {
  kAtOnce,     // send a clear code and start a fresh table
  kAdaptive,   // keep the full table while it still compresses as well as
               // before it filled up; clear when it falls behind
};

// Appends a table-based image data block: the LZW minimum code size byte, the
// compressed codes in data sub-blocks of at most 255 bytes, and the block
// terminator. Every index must be below 2^min_code_size; min_code_size is 2..8.
//
// `alternatives`, when not empty, holds one entry per index: another index the
// pixel may take instead (the same index when there is no choice), e.g. the
// transparent index for a pixel that did not change. The coder takes it where
// that continues a string it already knows.
bool AppendLzwImageData(std::span<const std::uint8_t> indices, int min_code_size, std::vector<std::uint8_t>& out,
                        std::span<const std::uint8_t> alternatives = {}, LzwClear clear = LzwClear::kAtOnce);

// The same, for a trial that only matters if it is smaller than something
// else: stops and returns false as soon as the data it appends exceeds
// `byte_limit` bytes (`out` then holds unfinished data). `filled` tells
// whether the string table filled up.
bool AppendLzwImageDataWithin(std::size_t byte_limit, std::span<const std::uint8_t> indices, int min_code_size,
                              std::vector<std::uint8_t>& out, std::span<const std::uint8_t> alternatives,
                              LzwClear clear, bool& filled);

}  // namespace ostrel::gif
