#include "gif/colour_weights.h"

#include <algorithm>
#include <cstdlib>

namespace ostrel::gif {
namespace {

// Weight of a pixel from the largest step (summed over R, G, B) to its left
// or upper neighbour: the steps of a smooth gradient stay within a few
// levels, letter rims step by a hundred or more.
constexpr std::uint32_t EdgeWeight(int step) {
  return step <= 6 ? kFlatPixelWeight : step <= 24 ? kFlatPixelWeight / 2 : step <= 64 ? kFlatPixelWeight / 4 : 1;
}
// The same without branches or a table look-up, so that the loop computing
// it vectorises.
constexpr std::uint32_t SteppedEdgeWeight(int step) {
  return 1u + 3u * (step <= 64) + 4u * (step <= 24) + 8u * (step <= 6);
}
constexpr bool SameEdgeWeights() {
  for (int step = 0; step <= 3 * 255; ++step)
    if (SteppedEdgeWeight(step) != EdgeWeight(step)) return false;
  return true;
}
static_assert(SameEdgeWeights());

inline int Step(Pixel a, Pixel b) {
  return std::abs(static_cast<int>(RedOf(a)) - static_cast<int>(RedOf(b))) +
         std::abs(static_cast<int>(GreenOf(a)) - static_cast<int>(GreenOf(b))) +
         std::abs(static_cast<int>(BlueOf(a)) - static_cast<int>(BlueOf(b)));
}

}  // namespace

void WeighColours(std::span<const Pixel> pixels, int width, std::span<const ColourCount> counts,
                  std::vector<ColourCount>& weighted, std::vector<ColourCount>* histogram_weighted) {
  constexpr unsigned kBits = 14;  // room for kMaxCountedColours at half load
  constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  thread_local std::vector<std::uint32_t> keys(1u << kBits, kEmpty);
  thread_local std::vector<std::uint16_t> entries(1u << kBits, 0);
  const auto slot_of = [&](Pixel p) {
    std::uint32_t slot = (p * 2654435761u) >> (32 - kBits);
    while (keys[slot] != kEmpty && keys[slot] != p) slot = (slot + 1) & ((1u << kBits) - 1);
    return slot;
  };
  weighted.assign(counts.begin(), counts.end());
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const std::uint32_t slot = slot_of(counts[i].colour & 0xFFFFFF);
    keys[slot] = counts[i].colour & 0xFFFFFF;
    entries[slot] = static_cast<std::uint16_t>(i);
    weighted[i].count = 0;
  }
  // Summed apart and copied out at the end: the loop below then needs no
  // test for whether they are wanted.
  thread_local std::vector<std::uint32_t> histogram;
  histogram.assign(counts.size(), 0);
  const std::size_t w = static_cast<std::size_t>(std::max(width, 1));
  Pixel last = kEmpty;
  std::uint16_t last_entry = 0;
  // The weights of a run of one colour are summed in registers and added
  // once: adding to the tables per pixel would wait on the store before.
  std::uint32_t run_weight = 0, run_histogram = 0;
  // Blocks of a row in two passes: one that the compiler vectorises finds
  // each pixel's two weights, then one that adds them to its colour.
  constexpr std::size_t kBlock = 256;
  std::uint32_t edge_weight[kBlock];
  std::uint32_t histogram_weight[kBlock];
  for (std::size_t row = 0; row < pixels.size(); row += w) {
    const Pixel* here = pixels.data() + row;
    const std::size_t row_width = std::min(w, pixels.size() - row);
    for (std::size_t x0 = 0; x0 < row_width; x0 += kBlock) {
      const std::size_t count = std::min(kBlock, row_width - x0);
      // A row's first pixel has no left neighbour, but the histogram
      // weighs it to the pixel before it (the last of the row above).
      const std::size_t first = x0 == 0 ? 1 : 0;
      if (first == 1) {
        const int up = row != 0 ? Step(here[0], here[-static_cast<std::ptrdiff_t>(w)]) : 0;
        const int before = row != 0 ? Step(here[0], here[-1]) : 0;
        edge_weight[0] = SteppedEdgeWeight(up);
        histogram_weight[0] = HistogramWeight(before);
      }
      const Pixel* block = here + x0;
      if (row != 0) {
        const Pixel* above = block - w;
        for (std::size_t k = first; k < count; ++k) {
          const int left = Step(block[k], block[k - 1]);
          const int up = Step(block[k], above[k]);
          edge_weight[k] = SteppedEdgeWeight(std::max(left, up));
          histogram_weight[k] = HistogramWeight(left);
        }
      } else {
        for (std::size_t k = first; k < count; ++k) {
          const int left = Step(block[k], block[k - 1]);
          edge_weight[k] = SteppedEdgeWeight(left);
          histogram_weight[k] = HistogramWeight(left);
        }
      }
      for (std::size_t k = 0; k < count; ++k) {
        const Pixel raw = block[k];
        if (raw & kSkipBit) continue;
        const Pixel p = raw & 0xFFFFFF;
        if (p != last) {
          const std::uint32_t slot = slot_of(p);
          if (keys[slot] != p) continue;  // not among `counts`
          weighted[last_entry].count += run_weight;
          histogram[last_entry] += run_histogram;
          run_weight = run_histogram = 0;
          last = p;
          last_entry = entries[slot];
        }
        run_weight += edge_weight[k];
        run_histogram += histogram_weight[k];
      }
    }
  }
  if (!counts.empty()) {
    weighted[last_entry].count += run_weight;
    histogram[last_entry] += run_histogram;
  }
  for (const ColourCount& c : counts) keys[slot_of(c.colour & 0xFFFFFF)] = kEmpty;
  if (histogram_weighted != nullptr) {
    histogram_weighted->assign(counts.begin(), counts.end());
    for (std::size_t i = 0; i < counts.size(); ++i) (*histogram_weighted)[i].count = histogram[i];
  }
}

}  // namespace ostrel::gif
