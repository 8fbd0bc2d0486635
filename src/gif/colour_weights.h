// How much each distinct colour of a screen picture matters when colours
// are merged into palette entries.
#pragma once

#include <span>
#include <vector>

#include "gif/exact_palette.h"
#include "gif/image.h"

namespace ostrel::gif {

// Weight units one pixel in a flat area adds to its colour's count.
inline constexpr std::uint32_t kFlatPixelWeight = 16;

// `counts` (as CountColours gives them for `pixels`, a picture `width`
// pixels wide) with each count replaced by the summed weight of the colour's
// pixels: kFlatPixelWeight for a pixel in a flat or smooth area, down to 1
// for one on a sharp edge (the anti-aliased rims of letters, icon outlines).
// A changed shade on an edge hardly shows next to the contrast around it,
// while one in a flat area or a gradient breaks a visible surface, so the
// palette should spend its entries there. Unchanged pixels (kSkipBit) count
// only as neighbours.
void WeighColours(std::span<const Pixel> pixels, int width, std::span<const ColourCount> counts,
                  std::vector<ColourCount>& weighted);

}  // namespace ostrel::gif
