// The LZW coder on its own, decoded by giflib: every clearing policy and the
// choice of alternative indices must give back a picture the decoder reads
// as one of the allowed indices per pixel.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "gif/gif_writer.h"
#include "gif/lzw.h"
#include "gif/lzw_decode.h"
#include "gif/lzw_reindex.h"
#include "gif/quantize.h"
#include "gif_test_support.h"

namespace ostrel::gif {
namespace {

// A picture that fills the string table several times over and changes
// character halfway (text-like stripes, then noise), so a kept table falls
// behind and an adaptive clear happens.
std::vector<std::uint8_t> Picture(int w, int h) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * h);
  std::mt19937 rng(5);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      v[static_cast<std::size_t>(y) * w + x] =
          static_cast<std::uint8_t>(y < h / 2 ? ((x / 3 + y / 4) % 5 == 0 ? 7 : 1) : rng() % 64);
  return v;
}

std::vector<std::uint8_t> DecodeIndices(const Bytes& image_data, int w, int h) {
  Bytes file;
  Bytes table(3 * 256, 0);
  AppendHeader(file, w, h, table, 8);
  AppendImageDescriptor(file, 0, 0, w, h, 0);
  file.insert(file.end(), image_data.begin(), image_data.end());
  AppendTrailer(file);
  GifFileType* gif = testing::SlurpGif(file);
  if (gif == nullptr) return {};
  std::vector<std::uint8_t> out;
  if (gif->ImageCount == 1)
    out.assign(gif->SavedImages[0].RasterBits, gif->SavedImages[0].RasterBits + static_cast<std::size_t>(w) * h);
  int error = 0;
  DGifCloseFile(gif, &error);
  return out;
}

TEST(Lzw, EveryPolicyAndChoiceDecodes) {
  const int w = 300, h = 200;
  const std::vector<std::uint8_t> indices = Picture(w, h);
  // Every third pixel may also be index 1 (as an unchanged pixel may be
  // transparent).
  std::vector<std::uint8_t> alternatives = indices;
  for (std::size_t i = 0; i < alternatives.size(); i += 3) alternatives[i] = 1;
  struct Case {
    const char* name;
    LzwClear clear;
    bool choices;
    LzwParse parse;
  };
  std::vector<Case> cases;
  for (const LzwParse parse : {LzwParse::kGreedy, LzwParse::kLookAhead})
    for (const Case c : {Case{"at once", LzwClear::kAtOnce, false, parse}, Case{"adaptive", LzwClear::kAdaptive, false, parse},
                         Case{"at once, choices", LzwClear::kAtOnce, true, parse},
                         Case{"adaptive, choices", LzwClear::kAdaptive, true, parse}})
      cases.push_back(c);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.parse == LzwParse::kLookAhead ? ", look-ahead" : ", greedy"));
    Bytes data;
    EXPECT_TRUE(AppendLzwImageData(indices, 6, data, c.choices ? std::span<const std::uint8_t>(alternatives)
                                                                : std::span<const std::uint8_t>(),
                                   c.clear, {}, c.parse));
    const std::vector<std::uint8_t> decoded = DecodeIndices(data, w, h);
    ASSERT_EQ(decoded.size(), indices.size());
    // Our own reader (the writer reads images back with it) agrees with giflib.
    std::vector<std::uint8_t> ours;
    EXPECT_TRUE(DecodeLzwImageData(data, indices.size(), ours));
    EXPECT_EQ(ours, decoded);
    // Cut short or asked for more pixels than it holds, the data is refused.
    EXPECT_FALSE(DecodeLzwImageData(std::span(data).first(data.size() / 2), indices.size(), ours));
    EXPECT_FALSE(DecodeLzwImageData(data, indices.size() + 1, ours));
    std::size_t took_alternative = 0;
    for (std::size_t i = 0; i < indices.size(); ++i) {
      if (decoded[i] != indices[i]) {
        ASSERT_TRUE(c.choices && decoded[i] == alternatives[i]) << "pixel " << i;
        ++took_alternative;
      }
    }
    if (c.choices) {
      EXPECT_GT(took_alternative, 0u);
    }
  }
}

// Lines of text: glyphs (4 x 6 cells of ink and paper) picked at random
// along each text line, on a background. The same strings recur at every
// offset: strings get cut short, often just before a pixel that continues
// them (the decoder then makes a code the coder must count but never uses).
std::vector<std::uint8_t> TextLines(int w, int h) {
  constexpr int kGlyphs = 12;
  std::mt19937 rng(9);
  std::vector<std::uint32_t> glyph_bits(kGlyphs);
  for (std::uint32_t& bits : glyph_bits) bits = rng() & 0xFFFFFF;
  std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * h, 0);
  for (int line = 0; line + 8 <= h; line += 8) {
    for (int x = 0; x + 5 <= w; x += 5) {
      const std::uint32_t bits = glyph_bits[rng() % kGlyphs];
      for (int gy = 0; gy < 6; ++gy)
        for (int gx = 0; gx < 4; ++gx)
          v[static_cast<std::size_t>(line + 1 + gy) * w + x + gx] = (bits >> (gy * 4 + gx) & 1) ? 3 : 0;
    }
  }
  return v;
}

// A page: a text column between wide margins, blank lines between its
// lines, so that most pixels lie in runs of the background longer than any
// run the string table holds.
std::vector<std::uint8_t> Page(int w, int h) {
  const std::vector<std::uint8_t> text = TextLines(w / 3, h / 2);
  std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 3; ++x)
      v[static_cast<std::size_t>(2 * y) * w + w / 3 + x] = text[static_cast<std::size_t>(y) * (w / 3) + x];
  return v;
}

TEST(Lzw, LookAheadCodesEveryPixelAsGiven) {
  // Tiny pictures (a first string with nothing after it, runs that repeat
  // the string just cut short), and text over several table fills.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> indices;
    int w, h;
  };
  const std::vector<std::uint8_t> text = TextLines(480, 320);
  const std::vector<std::uint8_t> page = Page(1500, 600);
  std::vector<Case> cases = {{"one pixel", {2}, 1, 1},
                             {"two", {1, 1}, 2, 1},
                             {"a run", std::vector<std::uint8_t>(97, 3), 97, 1},
                             {"pairs", {0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1}, 4, 4},
                             {"text", text, 480, 320},
                             {"page", page, 1500, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const LzwClear clear : {LzwClear::kAtOnce, LzwClear::kAdaptive}) {
      Bytes greedy, look_ahead;
      const bool large = c.indices.size() > 10000;
      const bool filled = AppendLzwImageData(c.indices, 2, greedy, {}, clear);
      AppendLzwImageData(c.indices, 2, look_ahead, {}, clear, {}, LzwParse::kLookAhead);
      if (large) {
        EXPECT_TRUE(filled) << "the text should fill the string table";
        EXPECT_NE(look_ahead, greedy) << "no string was cut short";
      }
      EXPECT_EQ(DecodeIndices(greedy, c.w, c.h), c.indices);
      EXPECT_EQ(DecodeIndices(look_ahead, c.w, c.h), c.indices);
      std::vector<std::uint8_t> ours;
      ASSERT_TRUE(DecodeLzwImageData(look_ahead, c.indices.size(), ours));
      EXPECT_EQ(ours, c.indices);
    }
  }
}

TEST(Lzw, RenumberedDataDecodesToTheNewIndicesAtTheSameSize) {
  const int w = 300, h = 200;
  const std::vector<std::uint8_t> indices = Picture(w, h);
  std::vector<std::uint8_t> new_index(64);
  for (std::size_t i = 0; i < new_index.size(); ++i) new_index[i] = static_cast<std::uint8_t>((i * 37 + 5) % 64);
  // A kept full table (adaptive) and clears both change how code widths run.
  for (const LzwClear clear : {LzwClear::kAtOnce, LzwClear::kAdaptive}) {
    Bytes data;
    ASSERT_TRUE(AppendLzwImageData(indices, 6, data, {}, clear));
    Bytes renumbered;
    ASSERT_TRUE(ReindexLzwImageData(data, new_index, renumbered));
    EXPECT_EQ(renumbered.size(), data.size());
    const std::vector<std::uint8_t> decoded = DecodeIndices(renumbered, w, h);
    ASSERT_EQ(decoded.size(), indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) ASSERT_EQ(decoded[i], new_index[indices[i]]) << "pixel " << i;
    // Cut short, or renumbered beyond the code size, it is refused.
    EXPECT_FALSE(ReindexLzwImageData(std::span(data).first(data.size() / 2), new_index, renumbered));
    std::vector<std::uint8_t> too_wide = new_index;
    too_wide[3] = 64;
    EXPECT_FALSE(ReindexLzwImageData(data, too_wide, renumbered));
  }
}

TEST(Lzw, LossyMatchingStaysWithinWhatTheNeighbourhoodMasks) {
  // A 64-grey palette. Left half: noise (busy, masks errors); right half: a
  // smooth ramp between the entries (a small error shows); a flat stripe of
  // exact entry colours on top. Every pixel is mapped to its nearest entry,
  // then the coder may swap inexact ones for near entries.
  const int w = 256, h = 160;
  std::vector<Pixel> palette;
  for (unsigned g = 0; g < 64; ++g) palette.push_back(MakePixel(g * 4, g * 4, g * 4));
  std::vector<Pixel> pixels(static_cast<std::size_t>(w) * h);
  std::vector<std::uint8_t> indices(pixels.size());
  std::mt19937 rng(3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned v = 0;
      if (y < 16) v = 40;                                      // exact entry colour
      else if (x < w / 2) v = 20 + rng() % 200;                // noise
      else v = 2 + static_cast<unsigned>(x - w / 2) / 2 * 4;   // ramp, 2 levels off every entry
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      pixels[i] = MakePixel(v, v, v);
      indices[i] = static_cast<std::uint8_t>(std::min(63u, (v + 2) / 4));
    }
  Bytes exact;
  AppendLzwImageData(indices, 6, exact);
  // The weighing coder takes few substitutes in white noise (the left
  // half): they seldom repay themselves with a longer string.
  for (const bool weigh : {false, true}) {
    SCOPED_TRACE(weigh ? "weighing" : "greedy");
    Bytes lossy;
    LossyMatch match{pixels, w, palette, 400, 0.5f};
    match.weigh = weigh;
    AppendLzwImageData(indices, 6, lossy, {}, LzwClear::kAtOnce, match);
    EXPECT_LT(lossy.size(), exact.size() * (weigh ? 19 : 18) / 20);
    const std::vector<std::uint8_t> decoded = DecodeIndices(lossy, w, h);
    ASSERT_EQ(decoded.size(), indices.size());
    std::size_t changed_in_noise = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        const std::uint32_t error = SquaredDistance(pixels[i], palette[decoded[i]]);
        if (y < 16) {
          ASSERT_EQ(decoded[i], indices[i]) << "flat pixel " << x << "," << y;
        } else if (x >= w / 2 + 2 && y >= 18) {
          // Ramp: a neighbourhood variance of at most 3 x 3.8 allows 0.5 x (12 + 87).
          ASSERT_LE(error, 49u) << "ramp pixel " << x << "," << y;
        } else {
          ASSERT_LE(error, 400u) << "noise pixel " << x << "," << y;
          changed_in_noise += decoded[i] != indices[i];
        }
      }
    EXPECT_GT(changed_in_noise, 0u);
  }
}

TEST(Lzw, LossyMatchingKeepsShadesNearBlackWhereTheyAre) {
  // Every pixel lies halfway between two grey entries, 4 levels apart, and
  // is mapped to either at random: a flat area, where the tolerance allows
  // the other one (squared error 3 x 2^2 either way). On a bright grey the
  // coder swaps freely; two levels above black that offset is a large part
  // of the mean, and every pixel keeps the entry it was mapped to.
  const int w = 128, h = 64;
  std::vector<Pixel> palette;
  for (unsigned g = 0; g < 64; ++g) palette.push_back(MakePixel(g * 4, g * 4, g * 4));
  for (const unsigned base : {0u, 100u}) {
    SCOPED_TRACE(base == 0 ? "near black" : "bright grey");
    const unsigned v = base + 2;
    const std::vector<Pixel> pixels(static_cast<std::size_t>(w) * h, MakePixel(v, v, v));
    std::vector<std::uint8_t> indices(pixels.size());
    std::mt19937 rng(5);
    for (std::uint8_t& i : indices) i = static_cast<std::uint8_t>(base / 4 + rng() % 2);
    Bytes exact, lossy;
    AppendLzwImageData(indices, 6, exact);
    AppendLzwImageData(indices, 6, lossy, {}, LzwClear::kAtOnce, LossyMatch{pixels, w, palette, 400, 0.5f});
    if (base == 0) {
      EXPECT_EQ(DecodeIndices(lossy, w, h), indices);
    } else {
      EXPECT_LT(lossy.size(), exact.size() / 2);
    }
  }
}

TEST(Lzw, LossyMatchingTakesTheNearColourThatRunsFurther) {
  // The weighing coder. One row of a 64-grey palette. The table first learns 7 10 21 30 40 50
  // and 7 10 20, all exact. Then comes 60 7 10 X 30 40 50 with X a grey
  // between entries 20 and 21, nearer 20: its own entry ends the string
  // after X, entry 21 (within the tolerance of X's busy neighbourhood) runs
  // to 50. 60, never seen before, ends the string before it.
  std::vector<Pixel> palette;
  for (unsigned g = 0; g < 64; ++g) palette.push_back(MakePixel(g * 4, g * 4, g * 4));
  std::vector<std::uint8_t> indices;
  for (int k = 0; k < 30; ++k) indices.insert(indices.end(), {7, 10, 21, 30, 40, 50});
  for (int k = 0; k < 10; ++k) indices.insert(indices.end(), {7, 10, 20});
  const std::size_t x = indices.size() + 3;
  indices.insert(indices.end(), {60, 7, 10, 20, 30, 40, 50, 7});
  const int w = static_cast<int>(indices.size());
  std::vector<Pixel> pixels;
  for (const std::uint8_t i : indices) pixels.push_back(palette[i]);
  pixels[x] = MakePixel(81, 81, 81);
  Bytes lossy;
  LossyMatch match{pixels, w, palette, 400, 1.0f};
  match.weigh = true;
  AppendLzwImageData(indices, 6, lossy, {}, LzwClear::kAtOnce, match);
  std::vector<std::uint8_t> expected = indices;
  expected[x] = 21;
  EXPECT_EQ(DecodeIndices(lossy, w, 1), expected);
}

TEST(Lzw, PixelsMappedThroughCellsCodeAsTheirIndicesWould) {
  // A photo-like picture with a box of unchanged pixels: coded straight
  // from the pixels and a cell map, the data must be that of the indices
  // the map gives, exact and lossy, and a limit must stop both alike. A
  // palette built on a sample leaves cells that are mapped pixel by pixel,
  // as do cells between entries closer together than a cell; a palette of
  // a few entries has none. With 255 entries the unchanged pixels' index
  // is the value that marks a crowded cell, and must still be taken as it
  // is.
  const int w = 320, h = 200;
  std::vector<Pixel> pixels(static_cast<std::size_t>(w) * h);
  std::mt19937 rng(11);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Pixel p = MakePixel(x * 255 / w, (y * 255 / h + rng() % 9) % 256, (x + y) % 256);
      if (x > 100 && x < 180 && y > 50 && y < 120) p |= kSkipBit;
      pixels[static_cast<std::size_t>(y) * w + x] = p;
    }
  struct Case {
    int colours;
    HistogramSampling sampling;
    bool crowded;
  };
  for (const Case& c : {Case{100, HistogramSampling::kEveryPixel, true},
                        Case{100, HistogramSampling::kEveryOtherPixel, true},
                        Case{6, HistogramSampling::kEveryPixel, false},
                        Case{255, HistogramSampling::kEveryPixel, true}})
  for (const int mode : {0, 1, 2}) {  // exact, greedy lossy, weighing lossy
    const bool lossy_on = mode > 0;
    SCOPED_TRACE(mode == 0 ? "exact" : mode == 1 ? "greedy lossy" : "weighing lossy");
    SCOPED_TRACE(::testing::Message() << c.colours << " colours, "
                                    << (c.sampling == HistogramSampling::kEveryPixel ? "every pixel" : "sampled"));
    CellMap cells;
    const std::vector<Pixel> palette = QuantizeColours(pixels, c.colours, 0, 1, &cells, c.sampling);
    ASSERT_EQ(palette.size(), static_cast<std::size_t>(c.colours));
    ASSERT_EQ(cells.AnyCrowded(), c.crowded);
    const auto skipped = static_cast<std::uint8_t>(palette.size());
    std::vector<std::uint8_t> indices(pixels.size());
    NearestColour nearest(palette);
    cells.Map(pixels, skipped, indices.data(), nearest);
    LossyMatch lossy = lossy_on ? LossyMatch{pixels, w, palette, 400, 0.5f} : LossyMatch{};
    lossy.weigh = mode == 2;
    Bytes from_indices, from_cells;
    bool filled = false, cells_filled = false;
    ASSERT_TRUE(AppendLzwImageDataWithin(SIZE_MAX, indices, 8, from_indices, {}, LzwClear::kAtOnce, filled, lossy));
    cells.SetSkipped(skipped);
    ASSERT_TRUE(AppendLzwCellDataWithin(SIZE_MAX, pixels, cells, nearest, 8, from_cells, cells_filled, lossy));
    EXPECT_EQ(from_cells, from_indices);
    EXPECT_EQ(cells_filled, filled);
    const std::vector<std::uint8_t> decoded = DecodeIndices(from_cells, w, h);
    ASSERT_EQ(decoded.size(), pixels.size());
    std::size_t unchanged_elsewhere = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i)
      unchanged_elsewhere += (pixels[i] & kSkipBit) && decoded[i] != skipped ? 1 : 0;
    EXPECT_EQ(unchanged_elsewhere, 0u);
    Bytes cut;
    EXPECT_FALSE(AppendLzwCellDataWithin(from_indices.size() / 2, pixels, cells, nearest, 8, cut, cells_filled, lossy));
  }
}

}  // namespace
}  // namespace ostrel::gif
