// Palettes for pictures with more colours than a table holds.
#include <gtest/gtest.h>

#include <random>

#include "gif/nearest_colour.h"
#include "gif/quantize.h"

namespace ostrel::gif {
namespace {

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
