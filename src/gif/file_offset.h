// Positions in files past 2 GiB: a recording can outgrow `long`, which is
// 32 bits on Windows, so std::fseek cannot reach its end there.
#pragma once

#include <cstdint>
#include <cstdio>

namespace ostrel::gif {

// Moves `file` to byte `offset` from its start; false when it cannot.
bool SeekFile(std::FILE* file, std::uint64_t offset);

}  // namespace ostrel::gif
