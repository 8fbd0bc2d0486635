// How much each distinct colour of a screen picture matters when colours
// are merged into palette entries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gif/exact_palette.h"
#include "gif/image.h"

namespace ostrel::gif {

// Weight units one pixel in a flat area adds to its colour's count.
inline constexpr std::uint32_t kFlatPixelWeight = 16;

// How much a pixel counts in the colour histogram that Wu's cuts divide,
// from its colour's distance to the pixel before it (summed over R, G, B).
// Errors in smooth areas (gradients, skies, shadows) break visible
// structure, while in busy areas the surroundings mask them: smooth pixels
// weigh more, so the cuts spend more entries on them. Written without
// branches or a table look-up, so that a loop computing it vectorises.
constexpr std::uint32_t HistogramWeight(int step) {
  return 1u + (step <= 30) + 2u * (step <= 12) + 4u * (step <= 3);
}

// `counts` (as CountColours gives them for `pixels`, a picture `width`
// pixels wide) with each count replaced by the summed weight of the colour's
// pixels: kFlatPixelWeight for a pixel in a flat or smooth area, down to 1
// for one on a sharp edge (the anti-aliased rims of letters, icon outlines).
// A changed shade on an edge hardly shows next to the contrast around it,
// while one in a flat area or a gradient breaks a visible surface, so the
// palette should spend its entries there. Unchanged pixels (kSkipBit) count
// only as neighbours.
//
// When `histogram_weighted` is given, it receives `counts` with each count
// replaced by the summed HistogramWeight of the colour's pixels, each to the
// pixel before it in `pixels` (the first pixel to itself): the histogram of
// these colours as QuantizeColours would build it from the pixels, at the
// cost of one addition per pixel in this pass.
void WeighColours(std::span<const Pixel> pixels, int width, std::span<const ColourCount> counts,
                  std::vector<ColourCount>& weighted, std::vector<ColourCount>* histogram_weighted = nullptr);

}  // namespace ostrel::gif
