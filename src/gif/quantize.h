// Colour reduction: exact palettes, palettes grown on the distinct colours of
// screen content, Wu's quantiser refined by k-means, and a nearest-colour
// index for mapping pixels to a palette.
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

// The palette entry for every colour cell (5 bits per channel) that the
// quantised pixels fall in: a fast mapping for photographic pictures, where
// the cell's pixels all take the entry nearest to their mean.
class CellMap {
 public:
  static constexpr int kSide = 33;  // 32 levels per channel plus a zero plane for the cumulative moments
  static constexpr int At(int r, int g, int b) { return (r * kSide + g) * kSide + b; }
  std::uint8_t Find(Pixel p) const {
    return index_[static_cast<std::size_t>(At(static_cast<int>(RedOf(p) >> 3) + 1, static_cast<int>(GreenOf(p) >> 3) + 1,
                                              static_cast<int>(BlueOf(p) >> 3) + 1))];
  }
  void Reset() { index_.assign(static_cast<std::size_t>(kSide) * kSide * kSide, 0); }
  void Set(int cell, std::uint8_t entry) { index_[static_cast<std::size_t>(cell)] = entry; }

 private:
  std::vector<std::uint8_t> index_;
};

// Builds a palette of at most `max_colours` colours (1..256) for the pixels
// without kSkipBit: Wu's variance-minimising cuts, then k-means passes. The
// cuts stop early once the mean squared error per pixel (summed over R, G
// and B) is at most `enough_error`: fewer colours, smaller LZW data. When
// `cell_map` is given it is filled for mapping those same pixels.
std::vector<Pixel> QuantizeColours(std::span<const Pixel> pixels, int max_colours, double enough_error = 0,
                                   int kmeans_passes = 1, CellMap* cell_map = nullptr);

// Builds or improves a palette for pictures with few distinct colours
// (screen content) on those colours themselves rather than on colour cells,
// so that colours of one cell may keep entries of their own. Starting from
// `palette` (from the most frequent colour when empty), the colour that
// costs most (count x squared distance to its entry) becomes an entry while
// that cost is at least `min_gain`; then one k-means pass.
void RefineOnColours(std::span<const ColourCount> colours, int max_colours, double min_gain,
                     std::vector<Pixel>& palette);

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
  std::uint8_t FindExact(Pixel p);
  // The same entry as FindExact, by comparing with every entry: cheaper for
  // a colour whose neighbourhood is queried only once.
  std::uint8_t FindExhaustive(Pixel p) const;

 private:
  static constexpr std::uint16_t kUnknown = 0xFFFF;
  std::uint8_t Fill(unsigned cell);
  void BuildCoarse(unsigned coarse);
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
  std::vector<std::uint32_t> cache_key_;
  std::vector<std::uint8_t> cache_value_;
};

}  // namespace ostrel::gif
