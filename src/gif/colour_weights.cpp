#include "gif/colour_weights.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace ostrel::gif {
namespace {

// Weight of a pixel from the largest step (summed over R, G, B) to its left
// or upper neighbour: the steps of a smooth gradient stay within a few
// levels, letter rims step by a hundred or more.
constexpr std::uint32_t EdgeWeight(int step) {
  return step <= 6 ? kFlatPixelWeight : step <= 24 ? kFlatPixelWeight / 2 : step <= 64 ? kFlatPixelWeight / 4 : 1;
}
constexpr auto kEdgeWeights = [] {
  std::array<std::uint8_t, 3 * 255 + 1> table{};
  for (int step = 0; step <= 3 * 255; ++step)
    table[static_cast<std::size_t>(step)] = static_cast<std::uint8_t>(EdgeWeight(step));
  return table;
}();

int Step(Pixel a, Pixel b) {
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
  std::size_t x = 0;  // column of pixel i
  for (std::size_t i = 0; i < pixels.size(); ++i, x = x + 1 == w ? 0 : x + 1) {
    const Pixel raw = pixels[i];
    if (raw & kSkipBit) continue;
    const Pixel p = raw & 0xFFFFFF;
    if (p != last) {
      const std::uint32_t slot = slot_of(p);
      if (keys[slot] != p) continue;  // not among `counts`
      last = p;
      last_entry = entries[slot];
    }
    const int before = i != 0 ? Step(p, pixels[i - 1]) : 0;
    const int left = x != 0 ? before : 0;
    const int up = i >= w ? Step(p, pixels[i - w]) : 0;
    weighted[last_entry].count += kEdgeWeights[static_cast<std::size_t>(std::max(left, up))];
    histogram[last_entry] += HistogramWeight(before);
  }
  for (const ColourCount& c : counts) keys[slot_of(c.colour & 0xFFFFFF)] = kEmpty;
  if (histogram_weighted != nullptr) {
    histogram_weighted->assign(counts.begin(), counts.end());
    for (std::size_t i = 0; i < counts.size(); ++i) (*histogram_weighted)[i].count = histogram[i];
  }
}

}  // namespace ostrel::gif
