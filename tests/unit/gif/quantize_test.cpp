// Palettes for pictures with more colours than a table holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "gif/colour_weights.h"
#include "gif/nearest_colour.h"
#include "gif/quantize.h"

namespace ostrel::gif {
namespace {

TEST(WeighColours, FlatAndSmoothPixelsWeighMostSharpEdgesLeast) {
  // Rows of 8: a flat grey, a gentle ramp, a black/white edge pair; the
  // last row's pixels are unchanged and count only as neighbours.
  const Pixel grey = MakePixel(128, 128, 128), black = 0, white = MakePixel(255, 255, 255);
  std::vector<Pixel> pixels;
  for (int x = 0; x < 8; ++x) pixels.push_back(grey);
  for (int x = 0; x < 8; ++x) pixels.push_back(MakePixel(128 + static_cast<unsigned>(x), 128, 128));
  for (int x = 0; x < 8; ++x) pixels.push_back(x < 4 ? black : white);
  for (int x = 0; x < 8; ++x) pixels.push_back(grey | kSkipBit);
  std::vector<ColourCount> counts;
  ASSERT_TRUE(CountColours(pixels, counts));
  std::vector<ColourCount> weighted;
  WeighColours(pixels, 8, counts, weighted);
  ASSERT_EQ(weighted.size(), counts.size());
  const auto weight_of = [&](Pixel colour) {
    for (const ColourCount& c : weighted)
      if ((c.colour & 0xFFFFFF) == colour) return c.count;
    return std::uint32_t{0};
  };
  // Row 0 and the ramp's first pixel (grey too) are flat: 9 pixels.
  EXPECT_EQ(weight_of(grey), 9 * kFlatPixelWeight);
  EXPECT_EQ(weight_of(MakePixel(131, 128, 128)), kFlatPixelWeight);
  // Every black and white pixel sits on a step of 3 x 127 or more (up or left).
  EXPECT_EQ(weight_of(black), 4u);
  EXPECT_EQ(weight_of(white), 4u);
}

TEST(QuantizeColours, SmoothAreasKeepFineStepsNextToNoise) {
  // Half a grey ramp (one level per column), half coloured noise with as
  // many pixels. Counting every pixel alike, the cuts would spend most of 32
  // entries on the noise's wide spread, leaving the ramp in coarse bands
  // that show; the noise hides its own error.
  const int w = 256, h = 64;
  std::vector<Pixel> pixels;
  std::mt19937 rng(9);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      pixels.push_back(y < h / 2 ? MakePixel(x, x, x) : MakePixel(rng() % 256, rng() % 256, rng() % 256));
    }
  const std::vector<Pixel> palette = QuantizeColours(pixels, 32, 0, 2);
  NearestColour nearest(palette);
  std::uint32_t worst_on_ramp = 0;
  for (int x = 0; x < w; ++x) {
    const Pixel p = MakePixel(x, x, x);
    worst_on_ramp = std::max(worst_on_ramp, SquaredDistance(p, palette[nearest.FindExhaustive(p)]));
  }
  EXPECT_LE(worst_on_ramp, 3u * 12 * 12);
}

TEST(QuantizeColours, PicturesOfMillionsOfPixelsKeepEveryPixelsShare) {
  // Sums per colour cell are kept in 32 bits over a limited run of pixels:
  // 3 Mi white pixels, then 1 Mi black ones (more than one run, and white
  // sums near the 32-bit limit) average to three quarters white.
  const std::size_t mi = std::size_t{1} << 20;
  std::vector<Pixel> pixels(3 * mi, MakePixel(255, 255, 255));
  pixels.resize(4 * mi, 0);
  const std::vector<Pixel> palette = QuantizeColours(pixels, 1);
  ASSERT_EQ(palette.size(), 1u);
  EXPECT_EQ(palette[0], MakePixel(191, 191, 191));
}

TEST(QuantizeWeighedColours, GivesThePalettePixelsGive) {
  // A screen-like picture of a few thousand colours (text-like noise on
  // gradients), some pixels unchanged: the histogram summed per colour by
  // WeighColours must equal the one built pixel by pixel, each pixel weighed
  // to the one before it across row ends and unchanged pixels, or the
  // palette, and so the file, changes.
  std::mt19937 rng(5);
  for (const int w : {1, 7, 96}) {
    const int h = 40;
    std::vector<Pixel> pixels;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        Pixel p = rng() % 5 == 0 ? MakePixel(rng() % 256, rng() % 256, rng() % 256)
                                  : MakePixel(x * 2, y * 3, 200 - x - y);
        if (rng() % 7 == 0) p |= kSkipBit;
        pixels.push_back(p);
      }
    std::vector<ColourCount> counts;
    ASSERT_TRUE(CountColours(pixels, counts));
    std::vector<ColourCount> weighted, histogram_weighted;
    WeighColours(pixels, w, counts, weighted, &histogram_weighted);
    for (const int colours : {1, 16, 255}) {
      EXPECT_EQ(QuantizeWeighedColours(histogram_weighted, colours, 0, 2), QuantizeColours(pixels, colours, 0, 2))
          << w << " wide, " << colours << " colours";
    }
  }
}

TEST(CellMap, TextureInsideOneColourCellSurvivesBetweenCloseEntries) {
  // Flat greys of 75 and 91 anchor two entries; between them a fine checker
  // of 81 and 86, both in the colour cell 80..87, which lies between the
  // entries' cells. Mapping a cell's pixels alike would draw the checker flat.
  const int w = 64;
  std::vector<Pixel> pixels;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned v = y < 16 ? 75 : y >= 32 ? 91 : ((x + y) % 2 ? 81 : 86);
      pixels.push_back(MakePixel(v, v, v));
    }
  CellMap cells;
  const std::vector<Pixel> palette = QuantizeColours(pixels, 2, 0, 3, &cells);
  ASSERT_EQ(palette.size(), 2u);
  NearestColour nearest(palette);
  std::vector<std::uint8_t> indices(pixels.size());
  cells.Map(pixels, 0, indices.data(), nearest);
  const std::size_t checker = 16 * w, dark = 0, light = 32 * w;
  EXPECT_NE(indices[dark], indices[light]);
  EXPECT_EQ(indices[checker], indices[light]);     // 86
  EXPECT_EQ(indices[checker + 1], indices[dark]);  // 81
}

TEST(CellMap, ABlackSurfaceStaysBlackAmongFaintDarkShades) {
  // A night sky: half its pixels black, the others faint shades of 0..6,
  // above a bright gradient. Drawn in the mean of those dark shades, one
  // level grey, the whole surface would be off where an offset shows most.
  const int w = 128, h = 96;
  std::vector<Pixel> pixels;
  std::mt19937 rng(5);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (y < 72) {
        pixels.push_back(rng() % 2 == 0 ? MakePixel(rng() % 7, rng() % 7, rng() % 7) : 0);
      } else {
        pixels.push_back(MakePixel(40 + x, 60 + (y - 72) * 4, 200 - x));
      }
    }
  CellMap cells;
  const std::vector<Pixel> palette = QuantizeColours(pixels, 32, 0, 1, &cells);
  NearestColour nearest(palette);
  std::vector<std::uint8_t> indices(pixels.size());
  cells.Map(pixels, 0, indices.data(), nearest);
  std::size_t black = 0, drawn_black = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] != 0) continue;
    ++black;
    drawn_black += palette[indices[i]] == 0 ? 1 : 0;
  }
  ASSERT_GT(black, 0u);
  EXPECT_EQ(drawn_black, black);
}

TEST(CellMap, SampledHistogramStillMapsColoursOnlyUnsampledPixelsHave) {
  // Every other (or every fourth) pixel builds the palette: red and green
  // fill the sampled pixels, the others hold a dark red and a dark green
  // that the sample never saw, in cells of their own. Each must still get
  // its nearest entry, not whatever its cell held before. And when every
  // sampled pixel is unchanged, the changed ones still get a palette of
  // their own colours.
  const Pixel red = MakePixel(250, 10, 10), green = MakePixel(10, 250, 10);
  const Pixel dark_red = MakePixel(150, 10, 10), dark_green = MakePixel(10, 150, 10);
  for (const auto& [sampling, step] : {std::pair{HistogramSampling::kEveryOtherPixel, 2},
                                      std::pair{HistogramSampling::kEveryFourthPixel, 4}}) {
    SCOPED_TRACE(step);
    // Sampled pixel i is red or green as i / step is even or odd; the pixel
    // after it takes the dark shade of the same hue.
    std::vector<Pixel> pixels;
    for (int i = 0; i < 4096; ++i) {
      const bool reddish = i / step % 2 == 0;
      pixels.push_back(i % step == 0 ? (reddish ? red : green) : (reddish ? dark_red : dark_green));
    }
    CellMap cells;
    const std::vector<Pixel> palette = QuantizeColours(pixels, 4, 0, 1, &cells, sampling);
    ASSERT_EQ(palette.size(), 2u);
    NearestColour nearest(palette);
    std::vector<std::uint8_t> indices(pixels.size());
    cells.Map(pixels, 0, indices.data(), nearest);
    EXPECT_EQ(palette[indices[1]], red);
    EXPECT_EQ(palette[indices[static_cast<std::size_t>(step) + 1]], green);
    for (std::size_t i = 0; i < pixels.size(); i += static_cast<std::size_t>(step)) pixels[i] |= kSkipBit;
    const std::vector<Pixel> changed_only = QuantizeColours(pixels, 4, 0, 1, &cells, sampling);
    EXPECT_NE(std::find(changed_only.begin(), changed_only.end(), dark_red), changed_only.end());
  }
}

TEST(NearestColour, SearchesGiveTheTrueNearestEntryAndTheLowestIndexOfEqualOnes) {
  // Palettes of random colours with repeated entries and entries at equal
  // distances (a coarse grid of levels), of 1 to 256 entries: every search
  // must give what comparing with every entry gives, ties to the lowest
  // index, since a different but equally near entry changes the file.
  std::mt19937 rng(3);
  for (const int size : {1, 2, 7, 64, 150, 255, 256}) {
    std::vector<Pixel> palette;
    for (int i = 0; i < size; ++i) {
      const bool repeat = i > 0 && rng() % 8 == 0;
      palette.push_back(repeat ? palette[rng() % palette.size()]
                               : MakePixel(rng() % 16 * 17, rng() % 16 * 17, rng() % 16 * 17));
    }
    NearestColour nearest(palette);
    for (int k = 0; k < 3000; ++k) {
      const Pixel p = MakePixel(rng() % 256, rng() % 256, rng() % 256);
      std::size_t want = 0;
      for (std::size_t i = 1; i < palette.size(); ++i)
        if (SquaredDistance(p, palette[i]) < SquaredDistance(p, palette[want])) want = i;
      ASSERT_EQ(nearest.FindExhaustive(p), want) << "palette of " << size << ", colour " << std::hex << p;
      ASSERT_EQ(nearest.FindExact(p), want) << "palette of " << size << ", colour " << std::hex << p;
    }
  }
}

}  // namespace
}  // namespace ostrel::gif
