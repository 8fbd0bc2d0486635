// Colour reduction for pictures with more colours than a palette holds:
// Wu's quantiser refined by k-means, and palettes grown on the distinct
// colours of screen content.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "gif/exact_palette.h"
#include "gif/image.h"
#include "gif/nearest_colour.h"

namespace ostrel::gif {

// Colour cells per channel, and a channel's cell for each level. Cells are
// 8 levels wide, but 2 below level 8: there a shade one level off is an
// error on a whole dark surface that shows (a night sky, a dark wallpaper:
// structure similarity falls most where the mean is near zero), and a black
// cell shared with shades up to 7 would draw black in their mean.
inline constexpr int kCellLevels = 35;
constexpr std::uint32_t LevelCell(std::uint32_t v) { return v < 8 ? v >> 1 : 3 + (v >> 3); }
// The index of the cell of channel cells r, g, b.
constexpr std::uint32_t CellIndex(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (r * kCellLevels + g) * kCellLevels + b;
}

// The palette entry for every colour cell (see LevelCell) that the
// quantised pixels fall in: a fast mapping for photographic pictures, where
// the cell's pixels all take the entry nearest to their mean. Where entries
// crowd closer than a cell (the shades of a smooth photograph), one entry per
// cell would leave the others unused: pixels of those cells are mapped one by
// one.
class CellMap {
 public:
  static constexpr int kSide = kCellLevels + 1;  // plus a zero plane for the cumulative moments
  static constexpr int At(int r, int g, int b) { return (r * kSide + g) * kSide + b; }
  // Maps every pixel, those with kSkipBit to `skipped_index`. `nearest` (on
  // the same palette) maps the pixels of crowded cells.
  void Map(std::span<const Pixel> pixels, std::uint8_t skipped_index, std::uint8_t* out, NearestColour& nearest);
  // The entry of every pixel is ByCell()[CellOf(pixel)] after SetSkipped,
  // except in crowded cells.
  static constexpr std::uint32_t kSkippedCell = std::uint32_t{kCellLevels * kCellLevels * kCellLevels};
  // Each channel's share of the cell index, for each level.
  static constexpr std::array<std::array<std::uint16_t, 256>, 3> kCellPart = [] {
    std::array<std::array<std::uint16_t, 256>, 3> part{};
    for (std::uint32_t v = 0; v < 256; ++v) {
      part[0][v] = static_cast<std::uint16_t>(CellIndex(LevelCell(v), 0, 0));
      part[1][v] = static_cast<std::uint16_t>(CellIndex(0, LevelCell(v), 0));
      part[2][v] = static_cast<std::uint16_t>(CellIndex(0, 0, LevelCell(v)));
    }
    return part;
  }();
  // Arithmetic, so that the loops that find many pixels' cells vectorise.
  static constexpr std::uint32_t ColourCell(Pixel p) {
    return CellIndex(LevelCell((p >> 16) & 0xFFu), LevelCell((p >> 8) & 0xFFu), LevelCell(p & 0xFFu));
  }
  // The same cell by look-ups, for a pixel's skip bit too: cheaper where
  // pixels are taken one at a time, as the LZW coder takes them.
  static constexpr std::uint32_t CellOf(Pixel p) {
    if (p & kSkipBit) return kSkippedCell;
    return kCellPart[0][(p >> 16) & 0xFFu] + kCellPart[1][(p >> 8) & 0xFFu] + kCellPart[2][p & 0xFFu];
  }

  void SetSkipped(std::uint8_t skipped_index) { index_[kSkippedCell] = skipped_index; }
  std::span<const std::uint8_t> ByCell() const { return index_; }
  bool AnyCrowded() const { return any_crowded_; }
  // Marks a crowded cell in place of its entry; a palette of 256 entries
  // has no spare value for it, and its cells are mapped whole.
  static constexpr std::uint8_t kCrowded = 0xFF;
  // The entry of pixel `p` in `cell`, whose table value is `cell_entry`:
  // the pixel of a crowded cell is looked up on its own, exactly: the
  // entries there lie closer than the approximate look-up's error, which
  // would draw a black surface in the grey entry next to black.
  static std::uint8_t EntryOf(Pixel p, std::uint32_t cell, std::uint8_t cell_entry, NearestColour& nearest) {
    if (cell_entry != kCrowded || cell == kSkippedCell) [[likely]]
      return cell_entry;
    return nearest.FindExact(p);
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
    index_[CellIndex(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(b))] = entry;
  }

 private:
  std::vector<std::uint8_t> index_;
  bool any_crowded_ = false;
};

// Which pixels the histogram counts. A picture of millions of pixels tells
// its colours as well from every other one, or every fourth, in a half or a
// quarter of the histogram's time.
enum class HistogramSampling { kEveryPixel, kEveryOtherPixel, kEveryFourthPixel };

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
