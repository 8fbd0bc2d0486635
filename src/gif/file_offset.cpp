#include "gif/file_offset.h"

#include <limits>
#include <sys/types.h>

namespace ostrel::gif {

// This file is built with _FILE_OFFSET_BITS=64, so off_t and fseeko are 64-bit on
// every target, including mingw-w64 where they would otherwise be 32-bit.
static_assert(sizeof(off_t) == 8, "off_t must hold offsets past 2 GiB");

bool SeekFile(std::FILE* file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace ostrel::gif
