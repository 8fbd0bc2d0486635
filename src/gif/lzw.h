// GIF's variable-width LZW compression.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gif/image.h"
#include "gif/nearest_colour.h"
#include "gif/quantize.h"

namespace ostrel::gif {

// What the coder does once its 4096-entry string table is full.
enum class LzwClear {
  kAtOnce,     // send a clear code and start a fresh table
  kAdaptive,   // keep the full table while it still compresses as well as
               // before it filled up; clear when it falls behind
};

// How the coder splits the pixels into strings of its table.
enum class LzwParse {
  kGreedy,     // the longest string each time: fastest
  kLookAhead,  // a string a little shorter where the one after it then runs
               // further: a few per cent fewer bytes on screen content, for
               // about twice the coder's time
};

// Lets the coder give a pixel whose colour the palette lacks another entry
// close to it, where that continues a string already in the table: a
// picture's rare, inexact colours then cost fewer codes. Pixels whose colour
// an entry holds exactly (flat areas, text) always keep their entry.
//
// How far a substitute may be follows how much the error shows: in smooth
// areas (gradients, shadows) a small one already stands out, in busy ones
// (photographs, texture) it is masked by what is around it. A pixel may
// take a colour within a squared RGB distance of `masking` x (the variance
// of it and its four neighbours, summed over R, G, B, + flat_allowance), and
// never beyond `max_error`. Near black, where an offset of the mean shows
// more than noise, the cap is masking / 2 x (2 x the squared mean, summed
// over R, G, B, + kDarkAllowance).
struct LossyMatch {
  std::span<const Pixel> pixels;   // the true colours, one per index; kSkipBit ones keep theirs
  int width = 0;                   // of the picture `pixels` holds
  std::span<const Pixel> palette;  // what each index shows
  std::uint32_t max_error = 0;     // 0: off
  float masking = 0;
  static constexpr float kFlatAllowance = 3 * 29.0f;  // about SSIM's contrast constant, per channel
  float flat_allowance = kFlatAllowance;
  // Whether an edge masks the error next to it, as texture does. On screen
  // pictures it does not: a gradient band or a flat panel beside a sharp
  // edge shows a wrong shade along it as a line.
  bool edges_mask = true;
  // Whether the coder weighs each substitute's error against the string it
  // lengthens: of the strings it could send it takes the one whose length
  // best repays the error its substitutes add, and looks a little further
  // for one that runs on. A substitute near the tolerance is then only taken
  // where the string runs on several pixels: about 7 % fewer bytes at the
  // same SSIM on still photographs, for about 1.7 times the coder's time.
  bool weigh = false;
  static constexpr float kDarkAllowance = 3 * 6.5f;   // SSIM's luminance constant, per channel
  bool On() const { return max_error > 0 && masking > 0 && width > 0 && !pixels.empty(); }
};

// Appends a table-based image data block: the LZW minimum code size byte, the
// compressed codes in data sub-blocks of at most 255 bytes, and the block
// terminator. Every index must be below 2^min_code_size; min_code_size is 2..8.
//
// `alternatives`, when not empty, holds one entry per index: another index the
// pixel may take instead (the same index when there is no choice), e.g. the
// transparent index for a pixel that did not change. The coder takes it where
// that continues a string it already knows.
bool AppendLzwImageData(std::span<const std::uint8_t> indices, int min_code_size, std::vector<std::uint8_t>& out,
                        std::span<const std::uint8_t> alternatives = {}, LzwClear clear = LzwClear::kAtOnce,
                        const LossyMatch& lossy = {}, LzwParse parse = LzwParse::kGreedy);

// The same, for a trial that only matters if it is smaller than something
// else: stops and returns false as soon as the data it appends exceeds
// `byte_limit` bytes (`out` then holds unfinished data). `filled` tells
// whether the string table filled up. Lossy matching and kLookAhead do not
// combine: with `lossy` on, the parse is greedy; the weighing coder
// (LossyMatch::weigh) makes its own choice of strings and clears its table
// as soon as it fills, whatever `clear` asks.
bool AppendLzwImageDataWithin(std::size_t byte_limit, std::span<const std::uint8_t> indices, int min_code_size,
                              std::vector<std::uint8_t>& out, std::span<const std::uint8_t> alternatives,
                              LzwClear clear, bool& filled, const LossyMatch& lossy = {},
                              LzwParse parse = LzwParse::kGreedy);

// The same for a picture whose index per pixel a cell map gives (kSkipBit
// pixels take its skipped index; those of crowded cells the entry `nearest`,
// on the same palette, finds), with a fresh table after every fill: the
// pixels are mapped as they are coded, without an index per pixel written
// and read again.
bool AppendLzwCellDataWithin(std::size_t byte_limit, std::span<const Pixel> pixels, const CellMap& cells,
                             NearestColour& nearest, int min_code_size, std::vector<std::uint8_t>& out,
                             bool& filled, const LossyMatch& lossy = {});

}  // namespace ostrel::gif
