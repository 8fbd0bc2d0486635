// Maps colours to the nearest entry of a palette.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gif/image.h"

namespace ostrel::gif {

// Maps colours to palette entries through a table of 6-bit-per-channel cells,
// each filled on first use with the entry nearest to the cell's centre
// (squared RGB distance). A colour may thus get an entry up to a cell's
// half-diagonal (about 3.5 levels) worse than its true nearest.
class NearestColour {
 public:
  explicit NearestColour(std::span<const Pixel> palette);
  ~NearestColour();
  NearestColour(const NearestColour&) = delete;
  NearestColour& operator=(const NearestColour&) = delete;
  std::uint8_t Find(unsigned r, unsigned g, unsigned b) {
    const unsigned cell = ((r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2);
    const std::uint16_t v = table_[cell];
    return v != kUnknown ? static_cast<std::uint8_t>(v) : Fill(cell);
  }
  std::uint8_t Find(Pixel p) { return Find(RedOf(p), GreenOf(p), BlueOf(p)); }
  // The true nearest entry (slower: for pictures with few distinct colours).
  // Runs of one colour are the common case on screen: the last answer is
  // kept.
  std::uint8_t FindExact(Pixel p) {
    const std::uint32_t key = p & 0xFFFFFF;
    if (key != last_exact_key_) {
      last_exact_key_ = key;
      last_exact_ = FindExactCached(key);
    }
    return last_exact_;
  }
  // The same entry as FindExact, by a search over the entries sorted by
  // R + G + B: cheaper for a colour whose neighbourhood is queried only once.
  std::uint8_t FindExhaustive(Pixel p);

 private:
  static constexpr std::uint16_t kUnknown = 0xFFFF;
  std::uint8_t FindExactCached(std::uint32_t key);
  std::uint32_t last_exact_key_ = 0xFFFFFFFFu;  // never a colour
  std::uint8_t last_exact_ = 0;
  std::uint8_t Fill(unsigned cell);
  void BuildCoarse(unsigned coarse);
  // The nearest entry to (r, g, b) among the candidates of its 5-bit cell.
  std::uint8_t NearestInCoarse(unsigned coarse, std::int32_t r, std::int32_t g, std::int32_t b);
  // Squared distances from (r, g, b) to every padded entry scaled by `scale`.
  void Distances(float r, float g, float b, float scale, std::int32_t* out) const;

  std::vector<std::int32_t> red_, green_, blue_;  // palette, padded to a multiple of 8 with far-away entries
  std::vector<float> red_f_, green_f_, blue_f_;   // the same as floats (see Distances)
  std::size_t count_ = 0;
  std::vector<std::uint16_t> table_;
  // Candidate entries per 5-bit cell: the only ones that can be nearest to
  // any point inside it.
  std::vector<std::int32_t> coarse_start_;
  std::vector<std::uint8_t> coarse_count_;  // count - 1
  std::vector<std::uint8_t> coarse_list_;
  std::vector<std::uint32_t> filled_cells_, built_coarse_;  // what to empty before the tables are reused
  // The real entries sorted by R + G + B (ties by index), built on first use
  // of FindExhaustive.
  struct SortedEntries {
    std::vector<std::int32_t> sum;
    // For every sum 0..3 * 255 + 1, the position of the first entry whose
    // sum is at least that: the window's ends without a binary search, whose
    // branches a stream of different colours mispredicts.
    std::vector<std::int32_t> first_at_sum;
    std::vector<float> red, green, blue;
    std::vector<std::int32_t> index;
    std::vector<std::size_t> position;  // of each entry in the sorted order
    std::size_t last_found = 0;         // position of FindExhaustive's last answer
  };
  void SortBySum();
  SortedEntries sorted_;
  std::vector<std::uint32_t> cache_key_;
  std::vector<std::uint8_t> cache_value_;
};

}  // namespace ostrel::gif
