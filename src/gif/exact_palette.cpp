/*
 * Finds distinct colours with open-addressing hash tables: the top kBits bits of a colour times a
 * constant give its slot, and a clash moves on to the next slot, wrapping at the end. The empty
 * mark 0xFFFFFFFF cannot be a colour, as the top byte is masked off first. CountColours gives the
 * counts that FrequentColours picks from, while ExactIndex turns a palette into a map from colour
 * to index. The tables stay at most half full, so a probe for a missing colour ends at an empty
 * slot.
 */
#include "gif/exact_palette.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ostrel::gif {

bool CollectExactPalette(std::span<const Pixel> pixels, int limit, std::vector<Pixel>& palette,
                         bool include_skipped) {
  palette.clear();
  constexpr unsigned kBits = 10;
  constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::uint32_t table[1u << kBits];
  std::memset(table, 0xFF, sizeof(table));
  Pixel last = kEmpty;
  for (const Pixel raw : pixels) {
    if ((raw & kSkipBit) && !include_skipped) continue;
    const Pixel p = raw & 0xFFFFFF;
    if (p == last) continue;
    last = p;
    std::uint32_t slot = (p * 2654435761u) >> (32 - kBits);
    while (table[slot] != kEmpty && table[slot] != p) slot = (slot + 1) & ((1u << kBits) - 1);
    if (table[slot] == p) continue;
    // Tested for new colours only, so exactly `limit` colours still succeed. On failure the
    // palette keeps those found so far.
    if (static_cast<int>(palette.size()) >= limit) return false;
    table[slot] = p;
    palette.push_back(p);
  }
  return true;
}

bool CountColours(std::span<const Pixel> pixels, std::vector<ColourCount>& out) {
  constexpr unsigned kBits = 14;
  constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  // Kept between calls, so each call has to leave every slot empty; `used` lets it reset just the
  // slots it filled instead of all 16384.
  thread_local std::vector<std::uint32_t> keys(1u << kBits, kEmpty);
  thread_local std::vector<std::uint32_t> counts(1u << kBits, 0);
  thread_local std::vector<std::uint32_t> used;  // slots to empty again
  out.clear();
  used.clear();
  bool fits = true;
  Pixel last = kEmpty;
  std::uint32_t last_slot = 0;
  // A run of one colour is counted in a register and added once: adding
  // to the table per pixel would wait on the store before.
  std::uint32_t run = 0;
  for (const Pixel raw : pixels) {
    if (raw & kSkipBit) continue;
    const Pixel p = raw & 0xFFFFFF;
    if (p == last) {
      ++run;
      continue;
    }
    // Before the first colour run is 0, so this adds nothing to slot 0.
    counts[last_slot] += run;
    run = 0;
    std::uint32_t slot = (p * 2654435761u) >> (32 - kBits);
    while (keys[slot] != kEmpty && keys[slot] != p) slot = (slot + 1) & ((1u << kBits) - 1);
    if (keys[slot] == kEmpty) {
      if (used.size() >= kMaxCountedColours) {
        fits = false;
        break;
      }
      keys[slot] = p;
      used.push_back(slot);
    }
    run = 1;
    last = p;
    last_slot = slot;
  }
  counts[last_slot] += run;
  if (fits) out.reserve(used.size());
  // Also runs after a failed count, or the next call on this thread would meet old colours. `used`
  // is in order of insertion, which gives the order of first appearance.
  for (const std::uint32_t slot : used) {
    if (fits) out.push_back({keys[slot], counts[slot]});
    keys[slot] = kEmpty;
    counts[slot] = 0;
  }
  return fits;
}

std::vector<Pixel> FrequentColours(std::span<const ColourCount> colours, int max_colours, std::uint32_t min_count) {
  std::vector<std::pair<std::uint32_t, Pixel>> by_count;
  by_count.reserve(colours.size());
  std::uint64_t total = 0;
  for (const ColourCount& c : colours) {
    total += c.count;
    if (c.count >= min_count) by_count.emplace_back(c.count, c.colour);
  }
  const std::size_t keep = std::min(by_count.size(), static_cast<std::size_t>(std::max(max_colours, 0)));
  // Ties go to the smaller colour value, so the choice does not depend on the input's order.
  std::partial_sort(by_count.begin(), by_count.begin() + static_cast<std::ptrdiff_t>(keep), by_count.end(),
                    [](const auto& a, const auto& b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
  std::vector<Pixel> out;
  std::uint64_t covered = 0;
  for (std::size_t i = 0; i < keep; ++i) {
    out.push_back(by_count[i].second);
    covered += by_count[i].first;
  }
  // total includes the colours below min_count: of 1000 pixels, 500 covered pass and 499 give
  // nothing.
  if (covered * 2 < total) return {};
  return out;
}

ExactIndex::ExactIndex(std::span<const Pixel> palette)
    : keys_(1u << kBits, 0xFFFFFFFFu), values_(1u << kBits, 0) {
  // values_ holds bytes, so entries past the first 256 are left out.
  for (std::size_t i = 0; i < palette.size() && i < 256; ++i) {
    const Pixel p = palette[i] & 0xFFFFFF;
    std::uint32_t slot = (p * 2654435761u) >> (32 - kBits);
    while (keys_[slot] != 0xFFFFFFFFu && keys_[slot] != p) slot = (slot + 1) & ((1u << kBits) - 1);
    // A repeated colour keeps its first index.
    if (keys_[slot] == p) continue;
    keys_[slot] = p;
    values_[slot] = static_cast<std::uint8_t>(i);
  }
}

// Expects the top byte already cleared, as Find does; with it set, no key would match.
int ExactIndex::Lookup(Pixel p) const {
  std::uint32_t slot = (p * 2654435761u) >> (32 - kBits);
  while (keys_[slot] != 0xFFFFFFFFu) {
    if (keys_[slot] == p) return values_[slot];
    slot = (slot + 1) & ((1u << kBits) - 1);
  }
  return -1;
}

}  // namespace ostrel::gif
