// Colour reduction: exact palettes, Wu's quantiser refined by k-means, and a
// nearest-colour index for mapping pixels to a palette.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gif/image.h"

namespace ostrel::gif {

// Pixels carrying this bit are left out of palette building (the frame coder
// marks unchanged pixels with it).
inline constexpr Pixel kSkipBit = 0x01000000u;

// Collects the distinct colours of the pixels without kSkipBit. Returns false
// as soon as there are more than `limit` (at most 256) of them.
bool CollectExactPalette(std::span<const Pixel> pixels, int limit, std::vector<Pixel>& palette);

// Small open-addressing map from colour to palette index for exact palettes.
class ExactIndex {
 public:
  explicit ExactIndex(std::span<const Pixel> palette);
  // Index of `colour` (top byte ignored), or -1 when it is not in the palette.
  int Find(Pixel colour) const;

 private:
  static constexpr unsigned kBits = 10;
  std::vector<std::uint32_t> keys_;
  std::vector<std::uint8_t> values_;
};

// Builds a palette of at most `max_colours` colours (1..256) for the pixels
// without kSkipBit: Wu's variance-minimising cuts, then k-means passes.
std::vector<Pixel> QuantizeColours(std::span<const Pixel> pixels, int max_colours, int kmeans_passes = 2);

// Finds the nearest palette entry of any colour (squared RGB distance), with
// per-cell candidate lists and a small cache of recent colours.
class NearestColour {
 public:
  explicit NearestColour(std::span<const Pixel> palette);
  std::uint8_t Find(unsigned r, unsigned g, unsigned b);
  std::uint8_t Find(Pixel p) { return Find(RedOf(p), GreenOf(p), BlueOf(p)); }

 private:
  void BuildCell(unsigned cell);

  std::vector<Pixel> palette_;
  std::vector<std::int32_t> cell_start_;  // -1 until the cell's candidates are built
  std::vector<std::uint16_t> cell_count_;
  std::vector<std::uint8_t> candidates_;
  std::vector<std::uint32_t> cache_key_;
  std::vector<std::uint8_t> cache_value_;
};

}  // namespace ostrel::gif
