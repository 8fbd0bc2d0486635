// Colour reduction for pictures with more colours than a palette holds:
// Wu's quantiser refined by k-means, and palettes grown on the distinct
// colours of screen content.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gif/exact_palette.h"
#include "gif/image.h"
#include "gif/nearest_colour.h"

namespace ostrel::gif {

// The palette entry for every colour cell (5 bits per channel) that the
// quantised pixels fall in: a fast mapping for photographic pictures, where
// the cell's pixels all take the entry nearest to their mean. Where entries
// crowd closer than a cell (the shades of a smooth photograph), one entry per
// cell would leave the others unused: pixels of those cells are mapped one by
// one.
class CellMap {
 public:
  static constexpr int kSide = 33;  // 32 levels per channel plus a zero plane for the cumulative moments
  static constexpr int At(int r, int g, int b) { return (r * kSide + g) * kSide + b; }
  // Maps every pixel, those with kSkipBit to `skipped_index`. `nearest` (on
  // the same palette) maps the pixels of crowded cells.
  void Map(std::span<const Pixel> pixels, std::uint8_t skipped_index, std::uint8_t* out, NearestColour& nearest);
  // The entry of every pixel is ByCell()[CellOf(pixel)] after SetSkipped,
  // except in crowded cells. The table is indexed by the colour's top 5 bits
  // per channel as they lie in the pixel: a few shifts and masks per pixel
  // instead of multiplications.
  static constexpr std::uint32_t kSkippedCell = std::uint32_t{1} << 15;
  static constexpr std::uint32_t ColourCell(Pixel p) {
    return ((p >> 9) & 0x7C00u) | ((p >> 6) & 0x3E0u) | ((p >> 3) & 0x1Fu);
  }
  static constexpr std::uint32_t CellOf(Pixel p) { return (p & kSkipBit) ? kSkippedCell : ColourCell(p); }
  void SetSkipped(std::uint8_t skipped_index) { index_[kSkippedCell] = skipped_index; }
  std::span<const std::uint8_t> ByCell() const { return index_; }
  bool AnyCrowded() const { return any_crowded_; }
  // Marks a crowded cell in place of its entry; a palette of 256 entries
  // has no spare value for it, and its cells are mapped whole.
  static constexpr std::uint8_t kCrowded = 0xFF;
  // The entry of pixel `p` in `cell`, whose table value is `cell_entry`:
  // the pixel of a crowded cell is looked up on its own.
  static std::uint8_t EntryOf(Pixel p, std::uint32_t cell, std::uint8_t cell_entry, NearestColour& nearest) {
    if (cell_entry != kCrowded || cell == kSkippedCell) [[likely]]
      return cell_entry;
    return nearest.Find(p);
  }
  // One more entry past the cells, for skipped pixels.
  void Reset() {
    index_.assign(kSkippedCell + 1, 0);
    any_crowded_ = false;
  }
  // The same where the palette was built on a sample of the pixels: a cell
  // that no sampled pixel fell in has no entry, and its pixels are mapped
  // one by one, as in crowded cells.
  void ResetUnknown() {
    index_.assign(kSkippedCell + 1, kCrowded);
    any_crowded_ = true;
  }
  // Marks the cells with two or more entries of `palette` in or next to
  // them (after the cells' entries are set).
  void MarkCrowded(std::span<const Pixel> palette);
  // `cell` as At gives it, each channel's level plus one.
  void Set(int cell, std::uint8_t entry) {
    const int r = cell / (kSide * kSide) - 1, g = cell / kSide % kSide - 1, b = cell % kSide - 1;
    index_[static_cast<std::size_t>((r << 10) | (g << 5) | b)] = entry;
  }

 private:
  std::vector<std::uint8_t> index_;
  bool any_crowded_ = false;
};

// Which pixels the histogram counts. A picture of millions of pixels tells
// its colours as well from every other one, in half the time of the
// histogram's scattered additions.
enum class HistogramSampling { kEveryPixel, kEveryOtherPixel };

// Builds a palette of at most `max_colours` colours (1..256) for the pixels
// without kSkipBit: Wu's variance-minimising cuts, then k-means passes,
// where pixels in smooth areas weigh more than those in busy ones. The cuts
// stop early once the mean weighted squared error per pixel (summed over R,
// G and B) is at most `enough_error`: fewer colours, smaller LZW data. When
// `cell_map` is given it is filled for mapping those same pixels.
std::vector<Pixel> QuantizeColours(std::span<const Pixel> pixels, int max_colours, double enough_error = 0,
                                   int kmeans_passes = 1, CellMap* cell_map = nullptr,
                                   HistogramSampling sampling = HistogramSampling::kEveryPixel);

// The same palette from a picture's distinct colours, each counted as the
// summed HistogramWeight of its pixels (WeighColours gives these for the
// pixels QuantizeColours would take), without a pass over the pixels.
std::vector<Pixel> QuantizeWeighedColours(std::span<const ColourCount> colours, int max_colours,
                                          double enough_error = 0, int kmeans_passes = 1);

// Builds or improves a palette for pictures with few distinct colours
// (screen content) on those colours themselves rather than on colour cells,
// so that colours of one cell may keep entries of their own. Starting from
// `palette` (from the most frequent colour when empty), the colour that
// costs most (count x squared distance to its entry) becomes an entry while
// that cost is at least `min_gain`; then one k-means pass.
void RefineOnColours(std::span<const ColourCount> colours, int max_colours, double min_gain,
                     std::vector<Pixel>& palette);

}  // namespace ostrel::gif
