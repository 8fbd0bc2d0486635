// The distinct colours of a picture: exact palettes (when a picture has at
// most 256 colours), colour counts, and the index from colour to entry.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gif/image.h"

namespace ostrel::gif {

// Pixels carrying this bit are left out of palette building (the frame coder
// marks unchanged pixels with it).
inline constexpr Pixel kSkipBit = 0x01000000u;

// Collects the distinct colours of the pixels without kSkipBit (of all pixels
// when include_skipped). Returns false as soon as there are more than `limit`
// (at most 256) of them.
bool CollectExactPalette(std::span<const Pixel> pixels, int limit, std::vector<Pixel>& palette,
                         bool include_skipped = false);

// A distinct colour and how many pixels have it.
struct ColourCount {
  Pixel colour;
  std::uint32_t count;
};
inline constexpr std::size_t kMaxCountedColours = 8192;

// The distinct colours of the pixels without kSkipBit, in order of first
// appearance. Returns false (and no colours) when there are more than
// kMaxCountedColours.
bool CountColours(std::span<const Pixel> pixels, std::vector<ColourCount>& out);

// Screen content often has a few thousand colours of which a few dozen cover
// nearly every pixel (flat areas, text, anti-aliasing). Returns up to
// `max_colours` of the most frequent of `colours` (as CountColours gives
// them), each used at least `min_count` times, when they cover at least half
// of all their pixels; else nothing.
std::vector<Pixel> FrequentColours(std::span<const ColourCount> colours, int max_colours, std::uint32_t min_count);

// Small open-addressing map from colour to palette index for exact palettes.
class ExactIndex {
 public:
  explicit ExactIndex(std::span<const Pixel> palette);
  // Index of `colour` (top byte ignored), or -1 when it is not in the palette.
  // Runs of one colour are the common case, so the last answer is kept.
  int Find(Pixel colour) const {
    const Pixel p = colour & 0xFFFFFF;
    if (p != last_colour_) {
      last_colour_ = p;
      last_index_ = Lookup(p);
    }
    return last_index_;
  }

 private:
  static constexpr unsigned kBits = 10;
  int Lookup(Pixel p) const;
  std::vector<std::uint32_t> keys_;
  std::vector<std::uint8_t> values_;
  mutable Pixel last_colour_ = 0xFFFFFFFFu;  // never a colour
  mutable int last_index_ = -1;
};

}  // namespace ostrel::gif
