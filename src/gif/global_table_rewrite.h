// Chooses a file's global colour table once all its images are known, and
// writes the file again with it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "gif/image.h"

namespace ostrel::gif {

using Bytes = std::vector<std::uint8_t>;

// Reads out.size() bytes at `offset` of the whole file; false when it cannot.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;
using ByteSink = std::function<bool(const Bytes&)>;

// While a recording is written, the global table has to be the first
// frame's palette: later frames are not known yet. Small images that come
// back again and again (a pointer, a blinking caret, a spinner) then carry
// tables of their own. Once the file is complete, a global table holding
// their colours lets them drop those tables; the images left without the
// colours they use carry the old global table instead.
struct GlobalTablePlan {
  bool worth = false;           // false: the file is best left as it is
  std::vector<Pixel> colours;   // the new global table, at most 256
  // The old global table's first `kept_colours` entries stay where they
  // are: the images drawn with it are written as they were.
  std::size_t kept_colours = 0;
  // The colours of the local tables (sorted, each) whose images are worth
  // drawing with the new table; the others keep theirs.
  std::vector<std::vector<Pixel>> dropped_tables;
  std::int64_t saved_bytes = 0;  // estimated
};

// Reads the blocks of a whole GIF file of `length` bytes. The first
// `global_colours` entries of its global table are the colours its images
// may use (the rest pads the table to a power of two).
GlobalTablePlan PlanGlobalTable(std::uint64_t length, const ReadAt& read, std::size_t global_colours);

// Writes the file with the plan's global table: an image whose colours it
// holds is drawn with it when that is smaller; every image shows exactly
// what it showed before. `progress` (may be empty) gets the bytes read so
// far. Returns false when reading or the sink fails.
bool RewriteWithGlobalTable(const GlobalTablePlan& plan, std::uint64_t length, const ReadAt& read,
                            const ByteSink& sink, const std::function<void(std::uint64_t)>& progress = {});

}  // namespace ostrel::gif
