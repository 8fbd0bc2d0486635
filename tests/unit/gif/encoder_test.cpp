// Round trips through giflib: what a viewer shows must be what went in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <tuple>
#include <thread>

#include "gif/animation.h"
#include "gif/frame_coder.h"
#include "gif/lzw_decode.h"
#include "gif/gif_encoder.h"
#include "gif/global_table_rewrite.h"
#include "gif/single_frame.h"
#include "gif_test_support.h"

namespace ostrel::gif {
namespace {

using testing::DecodedGif;
using testing::DecodeGif;
using testing::MakeBmp;
using testing::ReadFile;
namespace fs = std::filesystem;

DecodedImage Solid(int w, int h, Pixel colour) { return {w, h, std::vector<Pixel>(static_cast<std::size_t>(w) * h, colour)}; }

// A picture with exactly `colours` distinct colours in stripes and blocks.
DecodedImage FewColours(int w, int h, int colours, int seed) {
  DecodedImage img = Solid(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int k = ((x / 3) * 7 + (y / 2) * 13 + seed) % colours;
      img.pixels[static_cast<std::size_t>(y) * w + x] = MakePixel(k * 37 % 256, k * 11 % 256, k);
    }
  return img;
}

// Smooth gradients plus noise: thousands of colours.
DecodedImage ManyColours(int w, int h, int seed) {
  std::mt19937 rng(static_cast<unsigned>(seed));
  DecodedImage img = Solid(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int n = static_cast<int>(rng() % 9) - 4;
      img.pixels[static_cast<std::size_t>(y) * w + x] =
          MakePixel(std::clamp(x * 255 / w + n, 0, 255), std::clamp(y * 255 / h + n, 0, 255),
                    std::clamp((x + y + seed * 5) % 256 + n, 0, 255));
    }
  return img;
}

double Psnr(const std::vector<Pixel>& a, const std::vector<Pixel>& b) {
  double se = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (int s = 0; s < 24; s += 8) {
      const double d = static_cast<double>((a[i] >> s) & 0xFF) - static_cast<double>((b[i] >> s) & 0xFF);
      se += d * d;
    }
  }
  const double mse = se / (3.0 * static_cast<double>(a.size()));
  return mse == 0 ? 100.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<std::uint8_t> EncodeBytes(const std::vector<DecodedImage>& frames) {
  Animation a(2);
  a.Start({frames[0].width, frames[0].height, true, ""});
  for (const DecodedImage& f : frames) a.AddFrame(f.pixels, f.width, f.height, 10, DitherMode::kNone);
  return a.ToBytes();
}

DecodedGif EncodeAll(const std::vector<DecodedImage>& frames, const std::vector<int>& delays, bool dither = false) {
  Animation a(2);
  a.Start({frames[0].width, frames[0].height, true, ""});
  for (std::size_t i = 0; i < frames.size(); ++i)
    a.AddFrame(frames[i].pixels, frames[i].width, frames[i].height, static_cast<std::uint32_t>(delays[i]),
               dither ? DitherMode::kErrorDiffusion : DitherMode::kNone);
  return DecodeGif(a.ToBytes());
}

// Moves a small block over a background: each frame changes a little. The
// block takes a colour of the background, so the colour count stays.
std::vector<DecodedImage> Sequence(const DecodedImage& background, int count) {
  std::vector<DecodedImage> frames;
  for (int i = 0; i < count; ++i) {
    DecodedImage f = background;
    for (int y = 5 + i; y < 15 + i && y < f.height; ++y)
      for (int x = 3 * i; x < 3 * i + 12 && x < f.width; ++x)
        f.pixels[static_cast<std::size_t>(y) * f.width + x] = background.pixels[static_cast<std::size_t>(i) * 7];
    frames.push_back(std::move(f));
  }
  return frames;
}

TEST(GifRoundTrip, FewColoursArePixelExactAndOnlyChangedAreasAreStored) {
  struct Case {
    const char* name;
    int colours;
  };
  for (const Case c : {Case{"two", 2}, Case{"seventeen", 17}, Case{"255", 255}, Case{"256", 256}}) {
    SCOPED_TRACE(c.name);
    const std::vector<DecodedImage> frames = Sequence(FewColours(61, 47, c.colours, 1), 6);
    const DecodedGif gif = EncodeAll(frames, {10, 10, 10, 10, 10, 10});
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(gif.frames[i].pixels, frames[i].pixels) << "frame " << i;
    }
    // Later frames carry only the bounding box of what changed. Their colours
    // are all in the first frame's palette, so the big tables are not
    // repeated; unless the first frame needs all 256 entries (none left for
    // transparency). Small tables may still be cheaper than the global one.
    EXPECT_EQ(gif.global_table, c.colours < 256);
    for (std::size_t i = 1; i < frames.size(); ++i) {
      EXPECT_LT(gif.descriptors[i].Width * gif.descriptors[i].Height, 61 * 47 / 2) << "frame " << i;
      if (c.colours >= 255) {
        EXPECT_EQ(gif.local_table[i], c.colours == 256) << "frame " << i;
      }
    }
  }
}

TEST(GifRoundTrip, SmallChangesInTheMainColoursUseTheGlobalTableInFewBits) {
  // A page of 150 rare colours, one pixel each, on white with black text:
  // the global table needs 8 bits. A letter typed afterwards shows only white
  // and black, the first frame's two most used colours: with the global
  // table and 2-bit codes it costs less than a table of its own.
  const int w = 200, h = 100;
  DecodedImage page = Solid(w, h, MakePixel(255, 255, 255));
  for (int k = 0; k < 150; ++k) page.pixels[static_cast<std::size_t>(k)] = MakePixel(10 + k, 200 - k, 3 * k % 256);
  for (int y = 20; y < 90; y += 10)
    for (int x = 10; x < 190; ++x)
      if ((x / 2 + y) % 3 != 0) page.pixels[static_cast<std::size_t>(y) * w + x] = MakePixel(0, 0, 0);
  DecodedImage typed = page;
  for (int y = 50; y < 58; ++y)
    for (int x = 100; x < 106; ++x)
      typed.pixels[static_cast<std::size_t>(y) * w + x] = (x + y) % 2 ? MakePixel(0, 0, 0) : MakePixel(255, 255, 255);
  Animation a(2);
  a.Start({w, h, true, ""});
  a.AddFrame(page.pixels, w, h, 10, DitherMode::kNone);
  a.AddFrame(typed.pixels, w, h, 10, DitherMode::kNone);
  const std::vector<std::uint8_t> bytes = a.ToBytes();
  const DecodedGif gif = DecodeGif(bytes);
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[0].pixels, page.pixels);
  EXPECT_EQ(gif.frames[1].pixels, typed.pixels);
  EXPECT_FALSE(gif.local_table[1]);
  EXPECT_EQ(testing::LzwCodeSizes(bytes), (std::vector<int>{8, 2}));
}

TEST(GifRoundTrip, ASpinnerSharesTheGlobalTableOnceTheFileIsSaved) {
  // A spinner turns in 24 colours of its own, in the same box, again and
  // again, over a first frame whose colours make the global table. Each of
  // its images needs a table of its own while the file is written; once the
  // whole file is known, its colours go in the global table. A first frame
  // that filled the table takes the old one along.
  const int w = 160, h = 120;
  for (const int first_colours : {255, 40}) {
    SCOPED_TRACE(first_colours);
    std::vector<DecodedImage> frames = {FewColours(w, h, first_colours, 1)};
    for (int i = 0; i < 12; ++i) {
      DecodedImage f = frames[0];
      for (int y = 50; y < 62; ++y)
        for (int x = 70; x < 82; ++x)
          f.pixels[static_cast<std::size_t>(y) * w + x] = MakePixel(10 * ((x + y + 3 * (i % 3)) % 24), 99, 255);
      frames.push_back(std::move(f));
    }
    Animation a(2);
    a.Start({w, h, true, ""});
    for (const DecodedImage& f : frames) a.AddFrame(f.pixels, w, h, 10, DitherMode::kNone);
    // Saved once the recording has ended (all of it is in the file), or
    // while its last frame is still pending.
    if (first_colours == 40) a.FinishFile(FinishWait::kUntilOnDisk);
    const std::vector<std::uint8_t> bytes = a.ToBytes();
    const DecodedGif gif = DecodeGif(bytes);
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(gif.frames[i].pixels, frames[i].pixels) << "frame " << i;
      EXPECT_EQ(gif.frames[i].delay_cs, 10) << "frame " << i;
      if (i > 0 || first_colours == 255) {
        EXPECT_EQ(gif.local_table[i], i == 0) << "frame " << i;
      }
    }
    // Chosen once, the table leaves nothing to gain; a file cut short is
    // refused rather than written in part.
    const ReadAt read = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
      if (offset + out.size() > bytes.size()) return false;
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
      return true;
    };
    EXPECT_FALSE(PlanGlobalTable(bytes.size(), read, 256).worth);
    const std::size_t cut = bytes.size() * 2 / 3;
    EXPECT_FALSE(PlanGlobalTable(cut, read, 256).worth);
    GlobalTablePlan plan;
    plan.colours = {MakePixel(1, 2, 3)};
    EXPECT_FALSE(RewriteWithGlobalTable(plan, cut, read, [](const Bytes&) { return true; }));
  }
}

TEST(GifRoundTrip, APointerOverAWallpaperIsDrawnWithTheGlobalTable) {
  // A desktop: a smooth wallpaper of thousands of shades and a black and
  // white window. A pointer moves over the wallpaper; each of its boxes
  // shows the pointer and the wallpaper it uncovers, some hundred shades
  // that a table of its own would hold nearly exactly. The first frame's
  // table holds them a level or two off, which costs far less than a table
  // in every image.
  const int w = 200, h = 120;
  DecodedImage desktop = Solid(w, h, 0);
  std::mt19937 rng(3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int n = static_cast<int>(rng() % 3) - 1;
      desktop.pixels[static_cast<std::size_t>(y) * w + x] = MakePixel(40 + x * 150 / w + n, 60 + y * 60 / h + n, 140 + n);
    }
  for (int y = 80; y < 115; ++y)
    for (int x = 120; x < 195; ++x)
      desktop.pixels[static_cast<std::size_t>(y) * w + x] =
          (y % 6 < 2 && x % 4 != 0) ? MakePixel(0, 0, 0) : MakePixel(255, 255, 255);
  std::vector<DecodedImage> frames = {desktop};
  for (int i = 0; i < 8; ++i) {
    DecodedImage f = desktop;
    const int left = 20 + 9 * i, top = 15 + 5 * i;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x <= y * 2 / 3 && x < 11; ++x)
        f.pixels[static_cast<std::size_t>(top + y) * w + left + x] =
            (x == 0 || x == y * 2 / 3 || y == 15) ? MakePixel(0, 0, 0) : MakePixel(255, 255, 255);
    frames.push_back(std::move(f));
  }
  const DecodedGif gif = EncodeAll(frames, std::vector<int>(frames.size(), 10));
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.frames.size(), frames.size());
  // The pointer's moves cost the picture hardly anything.
  const double first_psnr = Psnr(gif.frames[0].pixels, frames[0].pixels);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_FALSE(gif.local_table[i]) << "frame " << i;
    EXPECT_GT(Psnr(gif.frames[i].pixels, frames[i].pixels), first_psnr - 0.5) << "frame " << i;
  }
}

TEST(GifRoundTrip, ASmallPictureOfManyShadesTakesAFewOfThemAndStaysClose) {
  // A spinner: a ring of some 200 greys, a few hundred pixels, over a page
  // of few colours. All its shades would take a 256-entry table, bigger
  // than its data; fewer entries cost less than the error they add.
  const int w = 160, h = 120;
  const DecodedImage page = FewColours(w, h, 12, 1);
  DecodedImage spinner = page;
  std::size_t ring_pixels = 0;
  for (int y = 40; y < 64; ++y)
    for (int x = 60; x < 84; ++x) {
      const double dx = x - 71.5, dy = y - 51.5, r = std::hypot(dx, dy);
      if (r < 6 || r > 11.5) continue;
      const double turn = (std::atan2(dy, dx) + std::numbers::pi) / (2 * std::numbers::pi);
      const unsigned grey = static_cast<unsigned>(30 + 200 * turn) + static_cast<unsigned>(r) % 3;
      spinner.pixels[static_cast<std::size_t>(y) * w + x] = MakePixel(grey, grey, grey + 2);
      ++ring_pixels;
    }
  const DecodedGif gif = EncodeAll({page, spinner}, {10, 10});
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_GT(ring_pixels, 250u);
  EXPECT_GT(Psnr(gif.frames[1].pixels, spinner.pixels), 45.0);
  EXPECT_NE(gif.frames[1].pixels, spinner.pixels);
  // The image's own table holds at most half of 256 entries.
  GifFileType* file = testing::SlurpGif(EncodeBytes({page, spinner}));
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->ImageCount, 2);
  const ColorMapObject* table = file->SavedImages[1].ImageDesc.ColorMap;
  ASSERT_NE(table, nullptr);
  EXPECT_LE(table->ColorCount, 128);
  int error = 0;
  DGifCloseFile(file, &error);
}

TEST(GifRoundTrip, ManyColoursStayClose) {
  for (const bool dither : {false, true}) {
    SCOPED_TRACE(dither ? "dithered" : "plain");
    std::vector<DecodedImage> frames = {ManyColours(120, 90, 0), ManyColours(120, 90, 3)};
    frames.push_back(frames[1]);
    for (int y = 40; y < 60; ++y)  // a small many-coloured change
      for (int x = 10; x < 100; ++x) frames[2].pixels[static_cast<std::size_t>(y) * 120 + x] ^= 0x00204060;
    const DecodedGif gif = EncodeAll(frames, {5, 5, 5}, dither);
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_GT(Psnr(gif.frames[i].pixels, frames[i].pixels), 30.0) << "frame " << i;
    }
  }
}

TEST(GifRoundTrip, AChangeWithFewShadesStaysExactOneWithManySharesEntriesForRareShades) {
  // A later change: a box of four blues in a busy pattern on a white page
  // (its data outweighs any table), with one pixel each of `shades` blue
  // shades within 16 levels of each other (an anti-aliased rim over a
  // gradient). A hundred are kept exact like an icon's; two hundred are
  // shading, where rare shades may share an entry, and the box's own
  // colours stay exact.
  const std::array<Pixel, 4> blues = {MakePixel(20, 30, 200), MakePixel(10, 20, 90), MakePixel(40, 90, 220),
                                      MakePixel(0, 0, 60)};
  for (const int shades : {100, 200}) {
    SCOPED_TRACE(shades);
    const int w = 120, h = 80;
    const DecodedImage page = Solid(w, h, MakePixel(255, 255, 255));
    DecodedImage changed = page;
    std::mt19937 rng(9);
    for (int y = 10; y < 70; ++y)
      for (int x = 10; x < 110; ++x) changed.pixels[static_cast<std::size_t>(y) * w + x] = blues[rng() % 4];
    for (int k = 0; k < shades; ++k) {
      const std::size_t i = static_cast<std::size_t>(12 + k / 40 * 3) * w + 12 + static_cast<std::size_t>(k % 40) * 2;
      changed.pixels[i] = MakePixel(20 + static_cast<unsigned>(k % 16), 30 + static_cast<unsigned>(k / 16), 150);
    }
    const DecodedGif gif = EncodeAll({page, changed}, {10, 10});
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), 2u);
    if (shades == 100) {
      EXPECT_EQ(gif.frames[1].pixels, changed.pixels);
      continue;
    }
    std::size_t inexact = 0;
    for (std::size_t i = 0; i < changed.pixels.size(); ++i) {
      const Pixel want = changed.pixels[i], got = gif.frames[1].pixels[i];
      if (want == MakePixel(255, 255, 255) || std::find(blues.begin(), blues.end(), want) != blues.end()) {
        ASSERT_EQ(got, want) << "pixel " << i;
      } else {
        EXPECT_LE(SquaredDistance(want, got), 3u * 16 * 16) << "pixel " << i;
        inexact += got != want;
      }
    }
    EXPECT_GT(inexact, 0u);
  }
}

TEST(FrameCoder, APhotographicFirstFrameTakesMoreEntriesThanOneDrawnLater) {
  // The first frame makes the global table: its entries are in the file's
  // order (shared_file_index), a later frame's in its own table.
  const DecodedImage photo = ManyColours(200, 150, 2);
  std::size_t first_entries = 0;
  double first_error = 0;
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first frame" : "later frame");
    FrameRegion region;
    region.width = photo.width;
    region.height = photo.height;
    region.pixels.assign(photo.pixels.begin(), photo.pixels.end());
    region.make_shared = first;
    const EncodedRegion enc = EncodeRegion(region);
    std::array<Pixel, 256> colour_of{};
    if (first) {
      for (std::size_t k = 0; k < enc.shared_colours.size(); ++k) colour_of[enc.shared_file_index[k]] = enc.shared_colours[k];
    } else {
      for (std::size_t k = 0; 3 * k + 2 < enc.colour_table.size(); ++k)
        colour_of[k] = MakePixel(enc.colour_table[3 * k], enc.colour_table[3 * k + 1], enc.colour_table[3 * k + 2]);
    }
    std::vector<std::uint8_t> indices;
    ASSERT_TRUE(DecodeLzwImageData(enc.image_data, photo.pixels.size(), indices));
    std::array<bool, 256> used{};
    double error = 0;
    for (std::size_t i = 0; i < indices.size(); ++i) {
      used[indices[i]] = true;
      error += SquaredDistance(photo.pixels[i], colour_of[indices[i]]);
    }
    const auto entries = static_cast<std::size_t>(std::count(used.begin(), used.end(), true));
    if (first) {
      first_entries = entries;
      first_error = error;
      EXPECT_GT(entries, 200u);
    } else {
      EXPECT_LE(entries, 150u);
      EXPECT_GT(error, first_error);
    }
  }
  EXPECT_GT(first_entries, 0u);
}

TEST(FrameCoder, AMovingPageCodesItsInexactShadesLooserThanASettledOne) {
  // A page of text beside a noisy drawing (a few thousand shades): while it
  // scrolls, the drawing's pixels may take near entries that continue a
  // string; the text and the page stay exact either way.
  constexpr int kW = 240, kH = 160;
  std::mt19937 rng(5);
  FrameRegion region;
  region.width = kW;
  region.height = kH;
  region.pixels.assign(static_cast<std::size_t>(kW) * kH, MakePixel(255, 255, 255));
  const Pixel ink = MakePixel(20, 20, 30);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      Pixel& p = region.pixels[static_cast<std::size_t>(y) * kW + x];
      if (x >= 150 && y >= 40 && y < 120) {
        p = MakePixel(x - 40 + static_cast<int>(rng() % 24), 2 * y + static_cast<int>(rng() % 24), 140);
      } else if (x < 140 && y % 12 < 8 && (x / 3 + y / 12) % 5 != 0 && (x + y) % 3 != 0) {
        p = ink;
      }
    }
  std::size_t bytes[2] = {0, 0};
  for (const Motion motion : {Motion::kSettled, Motion::kMoving}) {
    SCOPED_TRACE(motion == Motion::kMoving ? "moving" : "settled");
    region.motion = motion;
    const EncodedRegion enc = EncodeRegion(region);
    ASSERT_TRUE(enc.local_table);
    std::vector<std::uint8_t> indices;
    ASSERT_TRUE(DecodeLzwImageData(enc.image_data, region.pixels.size(), indices));
    std::size_t off = 0;
    for (std::size_t i = 0; i < indices.size(); ++i) {
      const std::size_t k = indices[i];
      const Pixel shown = MakePixel(enc.colour_table[3 * k], enc.colour_table[3 * k + 1], enc.colour_table[3 * k + 2]);
      const Pixel want = region.pixels[i];
      if (want == ink || want == MakePixel(255, 255, 255)) {
        off += shown != want;
      } else {
        EXPECT_LE(SquaredDistance(shown, want), 3200u) << i;
      }
    }
    EXPECT_EQ(off, 0u);
    bytes[motion == Motion::kMoving] = enc.image_data.size();
  }
  EXPECT_LT(bytes[1], bytes[0] * 95 / 100);
}

TEST(GifRoundTrip, FlatColoursOfScreenContentStayExactBeyond256Colours) {
  // Sixteen flat areas in shades 2 levels apart (all inside one 8-level
  // colour cube) and 400 scattered one-pixel colours: more than 256 colours,
  // so the frame is quantised, yet every flat area must keep its colour.
  std::mt19937 rng(7);
  DecodedImage img = Solid(160, 160, 0);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x) {
      const unsigned a = static_cast<unsigned>(x / 40), b = static_cast<unsigned>(y / 40);
      img.pixels[static_cast<std::size_t>(y) * 160 + x] = MakePixel(200 + 2 * a, 200 + 2 * b, 201);
    }
  const DecodedImage flat = img;
  for (int k = 0; k < 400; ++k) img.pixels[rng() % img.pixels.size()] = MakePixel(rng() % 256, rng() % 128, rng() % 256);
  const DecodedGif gif = EncodeAll({img}, {10});
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.frames.size(), 1u);
  std::size_t flat_pixels = 0, wrong = 0;
  for (std::size_t i = 0; i < img.pixels.size(); ++i) {
    if (img.pixels[i] != flat.pixels[i]) continue;
    ++flat_pixels;
    wrong += gif.frames[0].pixels[i] != img.pixels[i] ? 1 : 0;
  }
  EXPECT_GT(flat_pixels, 25000u);
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(Psnr(gif.frames[0].pixels, img.pixels), 35.0);
}

// A long page of small anti-aliased "letters" (a few thousand rim shades),
// a gradient band and a white background, shown through a window.
constexpr int kPageHeight = 400;
bool InGradientBand(int page_row) { return page_row % kPageHeight % 100 < 20; }

DecodedImage ScrolledPage(int w, int h, int scroll) {
  std::mt19937 rng(11);
  DecodedImage page = Solid(w, kPageHeight, MakePixel(255, 255, 255));
  for (int y = 0; y < kPageHeight; ++y) {
    if (InGradientBand(y)) {
      for (int x = 0; x < w; ++x) page.pixels[static_cast<std::size_t>(y) * w + x] = MakePixel(90 + x * 80 / w, 120, 200 - x * 60 / w);
      continue;
    }
    if (y % 10 >= 7) continue;  // line spacing
    for (int x = 2; x + 4 < w; x += 6) {
      if (rng() % 4 == 0) continue;  // word spacing
      for (int dy = 0; dy < 7 && y + dy < kPageHeight; ++dy)
        for (int dx = 0; dx < 4; ++dx) {
          const bool rim = dx == 0 || dx == 3 || dy == 0 || dy == 6;
          const unsigned shade = rim ? 60 + rng() % 150 : 20;
          page.pixels[static_cast<std::size_t>(y + dy) * w + x + dx] = MakePixel(shade, shade + rng() % 6, shade + rng() % 9);
        }
    }
    y += 9;
  }
  DecodedImage view = Solid(w, h, 0);
  for (int y = 0; y < h; ++y)
    std::copy_n(page.pixels.begin() + static_cast<std::ptrdiff_t>((y + scroll) % kPageHeight) * w, w,
                view.pixels.begin() + static_cast<std::ptrdiff_t>(y) * w);
  return view;
}

TEST(GifRoundTrip, ScrolledTextKeepsItsBackgroundAndGradientsClose) {
  // A page scrolled frame after frame: once it moves, the letters' rims may
  // take coarser shades, but flat areas and gradients never.
  constexpr int kW = 180, kH = 150;
  std::vector<DecodedImage> frames;
  constexpr int kScrollRows = 13;
  for (int i = 0; i < 9; ++i) frames.push_back(ScrolledPage(kW, kH, kScrollRows * i));
  const std::vector<int> delays(frames.size(), 10);
  const DecodedGif gif = EncodeAll(frames, delays);
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.frames.size(), frames.size());
  const Pixel white = MakePixel(255, 255, 255);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    std::size_t flat = 0, off = 0;
    for (std::size_t i = 0; i < frames[f].pixels.size(); ++i) {
      const Pixel want = frames[f].pixels[i];
      const int row = static_cast<int>(i / kW);
      if (want != white && !InGradientBand(row + kScrollRows * static_cast<int>(f))) continue;
      ++flat;
      off += SquaredDistance(want, gif.frames[f].pixels[i]) > 3 * 2 * 2 ? 1 : 0;
    }
    EXPECT_GT(flat, frames[f].pixels.size() / 3);
    EXPECT_EQ(off, 0u);
    EXPECT_GT(Psnr(gif.frames[f].pixels, frames[f].pixels), 30.0);
  }
}

TEST(GifRoundTrip, StaticAreasDoNotCrawlWhenDithered) {
  // Many colours everywhere; only the top rows change. The rest of the shown
  // picture must stay pixel-identical from frame to frame.
  std::vector<DecodedImage> frames;
  for (int i = 0; i < 4; ++i) {
    DecodedImage f = ManyColours(80, 60, 7);
    for (int x = 0; x < 80; ++x) f.pixels[static_cast<std::size_t>(x)] = MakePixel(x * 3, i * 60, 255 - x);
    frames.push_back(f);
  }
  const DecodedGif gif = EncodeAll(frames, {10, 10, 10, 10}, true);
  ASSERT_EQ(gif.frames.size(), 4u);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_TRUE(std::equal(gif.frames[i].pixels.begin() + 80, gif.frames[i].pixels.end(),
                           gif.frames[0].pixels.begin() + 80))
        << "frame " << i;
  }
}

TEST(AnimationFile, IsAValidGifUpToItsLastFrameAfterEveryFrame) {
  // A frame reaches the file once encoded; the file plus a trailer is then
  // a GIF of those frames, and finishing completes it. Saving gives the
  // same bytes as the file.
  const std::string path = ::testing::TempDir() + "animation-file.gif";
  std::remove(path.c_str());
  std::FILE* file = std::fopen(path.c_str(), "w+b");
  ASSERT_NE(file, nullptr);
  std::vector<DecodedImage> frames;
  for (int i = 0; i < 5; ++i) frames.push_back(FewColours(64, 40, 6, i));
  Animation animation(2);
  animation.Start({64, 40, true, "s"}, {file, path, {}});
  for (std::size_t i = 0; i < frames.size(); ++i) {
    animation.AddFrame(frames[i].pixels, frames[i].width, frames[i].height, 10, DitherMode::kNone);
    animation.Wait();
    std::vector<std::uint8_t> bytes = ReadFile(path);
    bytes.push_back(0x3B);
    const DecodedGif gif = DecodeGif(bytes);
    ASSERT_TRUE(gif.ok) << "after frame " << i;
    ASSERT_EQ(gif.frames.size(), i + 1);
    EXPECT_EQ(gif.frames.back().pixels, frames[i].pixels);
  }
  const std::vector<std::uint8_t> saved = animation.ToBytes();
  animation.FinishFile(FinishWait::kUntilOnDisk);
  EXPECT_EQ(ReadFile(path), saved);
  EXPECT_EQ(DecodeGif(saved).frames.size(), frames.size());
  // A finished animation takes no more frames.
  animation.AddFrame(frames[0].pixels, 64, 40, 10, DitherMode::kNone);
  EXPECT_EQ(animation.ToBytes(), saved);
  animation.Clear();
  EXPECT_EQ(ReadFile(path), saved) << "an unsaved recording's file stays";
  std::remove(path.c_str());
}

TEST(AnimationFile, AStillScreenKeepsItsFrameInTheFileWithTheDelaySoFar) {
  // A recording cut off during a pause must keep the picture it paused on:
  // that frame goes to the file before the next one comes, its delay is
  // brought up to date in place while it grows, and what the 16-bit field
  // cannot hold follows once the delay is final.
  const std::string path = ::testing::TempDir() + "animation-still.gif";
  std::remove(path.c_str());
  std::FILE* file = std::fopen(path.c_str(), "w+b");
  ASSERT_NE(file, nullptr);
  const DecodedImage a = FewColours(64, 40, 6, 0), b = FewColours(64, 40, 6, 1), c = FewColours(64, 40, 6, 2);
  Animation animation(2);
  animation.Start({64, 40, true, "s"}, {file, path, {}});
  const auto add = [&](const DecodedImage& img, std::uint32_t delay_cs) {
    animation.AddFrame(img.pixels, img.width, img.height, delay_cs, DitherMode::kNone);
    animation.Wait();
  };
  const auto file_so_far = [&] {
    std::vector<std::uint8_t> bytes = ReadFile(path);
    bytes.push_back(0x3B);
    return DecodeGif(bytes);
  };
  add(a, 10);
  add(b, 10);
  DecodedGif so_far = file_so_far();
  ASSERT_EQ(so_far.frames.size(), 2u);
  EXPECT_EQ(so_far.frames[1].delay_cs, 10);
  for (int tick = 0; tick < 20; ++tick) add(b, 10);
  so_far = file_so_far();
  ASSERT_TRUE(so_far.ok);
  ASSERT_EQ(so_far.frames.size(), 2u);
  EXPECT_EQ(so_far.frames[1].pixels, b.pixels);
  EXPECT_EQ(so_far.frames[1].delay_cs, 210);
  add(b, 70000);
  so_far = file_so_far();
  ASSERT_EQ(so_far.frames.size(), 2u);
  EXPECT_EQ(so_far.frames[1].delay_cs, 65535);
  add(c, 10);
  animation.FinishFile(FinishWait::kUntilOnDisk);
  const DecodedGif whole = DecodeGif(ReadFile(path));
  ASSERT_TRUE(whole.ok);
  const std::vector<int> delays = {10, 65535, 70210 - 65535, 10};
  ASSERT_EQ(whole.frames.size(), delays.size());
  for (std::size_t i = 0; i < delays.size(); ++i) EXPECT_EQ(whole.frames[i].delay_cs, delays[i]) << "image " << i;
  EXPECT_EQ(whole.frames.back().pixels, c.pixels);
  EXPECT_EQ(DecodeGif(animation.ToBytes()).frames.size(), delays.size());
  animation.Clear();
  std::remove(path.c_str());
}

TEST(AnimationFile, ReachesTheDiskSoonAfterAWriteEvenWhenNothingFollows) {
  // A still screen sends no more frames: what was written must not wait for
  // them. Bursts of frames share one sync.
  std::atomic<int> syncs{0};
  EncodedStore store;
  store.Open({std::tmpfile(), {}, [&](std::FILE*) {
                ++syncs;
                return true;
              }});
  for (int i = 0; i < 20; ++i) store.Append(Bytes(100, 1));
  for (int waited_ms = 0; syncs == 0 && waited_ms < 10000; waited_ms += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(syncs, 1);
  store.Close();
  EXPECT_EQ(syncs, 1) << "nothing new to push at the end";
}

TEST(AnimationFile, SavedWholeAfterTheRecordingEnded) {
  // Everything is in the file by then, and the file takes several reads.
  std::vector<DecodedImage> frames;
  for (int i = 0; i < 6; ++i) frames.push_back(ManyColours(640, 480, i));
  Animation a(2);
  a.Start({640, 480, true, ""});
  for (const DecodedImage& f : frames) a.AddFrame(f.pixels, 640, 480, 10, DitherMode::kNone);
  a.FinishFile(FinishWait::kUntilOnDisk);
  const std::vector<std::uint8_t> bytes = a.ToBytes();
  ASSERT_GT(bytes.size(), std::size_t{1} << 18);
  const DecodedGif gif = DecodeGif(bytes);
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.frames.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_GT(Psnr(gif.frames[i].pixels, frames[i].pixels), 25.0) << "frame " << i;
  }
}

TEST(AnimationFile, MemoryTakesOverWhenTheFileCannotBeWritten) {
  // Every write to /dev/full fails: nothing may be lost.
  const std::vector<DecodedImage> frames = Sequence(ManyColours(64, 40, 2), 4);
  Animation on_disk(2), full_disk(2);
  on_disk.Start({64, 40, true, "s"});
  full_disk.Start({64, 40, true, "s"}, {std::fopen("/dev/full", "w+b"), {}, {}});
  for (Animation* a : {&on_disk, &full_disk}) {
    for (const DecodedImage& f : frames) a->AddFrame(f.pixels, f.width, f.height, 10, DitherMode::kNone);
    a->Wait();
  }
  EXPECT_GT(full_disk.memory_bytes(), 0u);
  EXPECT_EQ(full_disk.ToBytes(), on_disk.ToBytes());
}

TEST(AnimationFile, SavingRemovesTheRecoveryFileAndSavingAgainWorks) {
  const std::string dir = ::testing::TempDir();
  const std::string recovery = dir + "recovery-save.gif", first = dir + "first.gif", second = dir + "second.gif";
  GifEncoder encoder;
  int opened = 0;
  encoder.SetFileOpener([&] {
    ++opened;
    return StoreFile{std::fopen(recovery.c_str(), "w+b"), recovery, {}};
  });
  ASSERT_TRUE(encoder.Begin({8, 8, 1, "c"}).ok);
  EXPECT_EQ(encoder.RecoveryPath(), recovery);
  const DecodedImage a = FewColours(8, 8, 3, 0), b = FewColours(8, 8, 3, 1);
  for (const DecodedImage* img : {&a, &b, &a}) encoder.animation().AddFrame(img->pixels, 8, 8, 20, DitherMode::kNone);
  encoder.Finish();  // in the background: the save still gets every frame
  ASSERT_TRUE(encoder.Save(first).ok);
  EXPECT_FALSE(std::filesystem::exists(recovery));
  EXPECT_EQ(encoder.RecoveryPath(), "");
  ASSERT_TRUE(encoder.Save(second).ok);
  EXPECT_EQ(ReadFile(first), ReadFile(second));
  EXPECT_EQ(DecodeGif(ReadFile(second)).frames.size(), 3u);
  EXPECT_EQ(opened, 1);
  std::remove(first.c_str());
  std::remove(second.c_str());
}

TEST(GifRoundTrip, DelaysAndIdenticalFrames) {
  const DecodedImage a = FewColours(20, 10, 4, 0), b = FewColours(20, 10, 4, 1);
  struct Case {
    const char* name;
    std::vector<DecodedImage> frames;
    std::vector<int> delays_in;
    std::vector<int> delays_out;
  };
  const std::vector<Case> cases = {
      {"plain", {a, b, a}, {7, 0, 65535}, {7, 0, 65535}},
      {"identical frames merge", {a, a, b, b, b}, {10, 20, 30, 40, 50}, {30, 120}},
      // A merged delay beyond the 16-bit field continues on an empty frame.
      {"long merged delay", {a, a, b}, {65000, 1000, 3}, {65535, 465, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedGif gif = EncodeAll(c.frames, c.delays_in);
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), c.delays_out.size());
    for (std::size_t i = 0; i < gif.frames.size(); ++i) EXPECT_EQ(gif.frames[i].delay_cs, c.delays_out[i]) << i;
    EXPECT_EQ(gif.frames.back().pixels, c.frames.back().pixels);
  }
}

TEST(GifRoundTrip, FarApartChangesAreSeparateImagesOfOneFrame) {
  // Two small blocks change at opposite corners of a busy picture. One box
  // around both would be almost all unchanged pixels; as two images the
  // frame is smaller, and it still ends showing exactly the input after
  // exactly its delay. The larger change is drawn first, so the half-drawn
  // state shows as little of the old frame as it can. A delay too short to
  // share (under 4) keeps one image.
  const DecodedImage background = FewColours(400, 300, 40, 3);
  const auto with_blocks = [&](int shade) {
    DecodedImage f = background;
    for (const auto& [bx, by, size] : {std::tuple{8, 6, 4}, std::tuple{380, 282, 16}})
      for (int y = by; y < by + size; ++y)
        for (int x = bx; x < bx + size; ++x)
          f.pixels[static_cast<std::size_t>(y) * 400 + x] = MakePixel(shade, 255 - (x + y) % 5, (x * y) % 3 * 60);
    return f;
  };
  const std::vector<DecodedImage> frames = {background, with_blocks(40), with_blocks(90)};
  const DecodedGif gif = EncodeAll(frames, {10, 10, 3});
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.frames.size(), 4u);
  const std::vector<int> delays = {10, 2, 8, 3};
  for (std::size_t i = 0; i < delays.size(); ++i) EXPECT_EQ(gif.frames[i].delay_cs, delays[i]) << "image " << i;
  EXPECT_EQ(gif.frames[2].pixels, frames[1].pixels);
  EXPECT_EQ(gif.frames[3].pixels, frames[2].pixels);
  EXPECT_EQ(gif.descriptors[1].Width * gif.descriptors[1].Height, 16 * 16);
  EXPECT_EQ(gif.descriptors[2].Width * gif.descriptors[2].Height, 4 * 4);
  EXPECT_GT(gif.descriptors[3].Width * gif.descriptors[3].Height, 380 * 280);
}

TEST(GifRoundTrip, ScatteredChangesShowExactlyWhateverTheSplit) {
  // Random small blocks in random places, in few colours: however a frame is
  // split, after its last image the screen must equal the input exactly.
  std::mt19937 rng(11);
  std::vector<DecodedImage> frames = {FewColours(200, 150, 30, 5)};
  for (int i = 1; i < 24; ++i) {
    DecodedImage f = frames.back();
    const int blocks = 1 + static_cast<int>(rng() % 4);
    for (int b = 0; b < blocks; ++b) {
      const int w = 1 + static_cast<int>(rng() % 12), h = 1 + static_cast<int>(rng() % 12);
      const int x0 = static_cast<int>(rng() % (200 - w)), y0 = static_cast<int>(rng() % (150 - h));
      const Pixel colour = frames[0].pixels[rng() % frames[0].pixels.size()];
      for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) f.pixels[static_cast<std::size_t>(y) * 200 + x] = colour;
    }
    frames.push_back(std::move(f));
  }
  const DecodedGif gif = EncodeAll(frames, std::vector<int>(frames.size(), 10));
  ASSERT_TRUE(gif.ok);
  // Images shown for 2/100 s are the leading parts of a split frame; a
  // frame's images add up to its delay.
  std::size_t frame = 0;
  int delay = 0;
  for (const auto& shown : gif.frames) {
    delay += shown.delay_cs;
    if (shown.delay_cs == 2) continue;
    ASSERT_LT(frame, frames.size());
    EXPECT_EQ(delay, 10) << "frame " << frame;
    EXPECT_EQ(shown.pixels, frames[frame].pixels) << "frame " << frame;
    delay = 0;
    ++frame;
  }
  EXPECT_EQ(frame, frames.size());
  EXPECT_GT(gif.frames.size(), frames.size());  // some frames were split
}

class EncoderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ostrel-gif-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::size_t FilesInDir() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }
  fs::path dir_;
};

TEST_F(EncoderFiles, HeaderLoopAndComment) {
  struct Case {
    int loop;
    std::string comment;
  };
  for (const Case& c : {Case{1, "Ostrel屏幕录象"}, Case{0, ""}, Case{1, std::string(600, 'x')}}) {
    SCOPED_TRACE(c.comment.size());
    GifEncoder enc;
    ASSERT_TRUE(enc.Begin({70000, 10, c.loop, c.comment}).ok);  // 70000 keeps its low 16 bits: 4464
    EXPECT_TRUE(enc.AddFrame({10, 0}, MakeBmp(FewColours(30, 10, 3, 0))));
    ASSERT_TRUE(enc.Save(Path("a.gif")).ok);
    const DecodedGif gif = DecodeGif(ReadFile(Path("a.gif")));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.width, 4464);
    EXPECT_EQ(gif.height, 10);
    EXPECT_EQ(gif.has_loop, c.loop == 1);
    if (c.loop == 1) {
      EXPECT_EQ(gif.loop_count, 0);
    }
    if (c.comment.empty()) {
      EXPECT_TRUE(gif.comments.empty());
    } else {
      ASSERT_EQ(gif.comments.size(), 1u);
      EXPECT_EQ(gif.comments[0], c.comment);
    }
  }
}

TEST_F(EncoderFiles, OddInputGetsSoundAnswers) {
  GifEncoder enc;
  const DecodedImage a = FewColours(8, 6, 5, 0), b = FewColours(8, 6, 5, 2);

  // Before Begin: frames are ignored and Save writes nothing.
  EXPECT_FALSE(enc.AddFrame({10, 0}, MakeBmp(a)));
  GifResult r = enc.Save(Path("none.gif"));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.reason.empty());
  EXPECT_FALSE(fs::exists(Path("none.gif")));

  for (const auto& [w, h] : {std::pair{0, 6}, std::pair{8, 0}, std::pair{65536, 6}, std::pair{8, -1}}) {
    r = enc.Begin({w, h, 1, ""});
    EXPECT_FALSE(r.ok) << w << "x" << h;
    EXPECT_FALSE(r.reason.empty());
  }

  ASSERT_TRUE(enc.Begin({8, 6, 1, ""}).ok);
  EXPECT_TRUE(enc.AddFrame({66000, 0}, MakeBmp(a)));           // delay keeps its low 16 bits: 464
  EXPECT_FALSE(enc.AddFrame({20, 0}, {}));                     // empty: delay goes to the frame before
  const std::vector<std::uint8_t> junk = {'B', 'M', 1, 2, 3};
  EXPECT_FALSE(enc.AddFrame({30, 0}, junk));                   // undecodable: likewise
  // Larger picture: cut at the right and bottom.
  DecodedImage big = Solid(12, 9, MakePixel(1, 2, 3));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) big.pixels[static_cast<std::size_t>(y) * 12 + x] = b.pixels[static_cast<std::size_t>(y) * 8 + x];
  EXPECT_TRUE(enc.AddFrame({40, 0}, MakeBmp(big, 32, true)));
  // Smaller picture: the previous frame's pixels stay where it does not reach.
  EXPECT_TRUE(enc.AddFrame({50, 0}, MakeBmp(Solid(3, 2, MakePixel(9, 9, 9)))));
  DecodedImage expect_last = b;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) expect_last.pixels[static_cast<std::size_t>(y) * 8 + x] = MakePixel(9, 9, 9);

  ASSERT_TRUE(enc.Save(Path("out.gif")).ok);
  const DecodedGif gif = DecodeGif(ReadFile(Path("out.gif")));
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.frames.size(), 3u);
  EXPECT_EQ(gif.frames[0].delay_cs, 464 + 20 + 30);
  EXPECT_EQ(gif.frames[0].pixels, a.pixels);
  EXPECT_EQ(gif.frames[1].pixels, b.pixels);
  EXPECT_EQ(gif.frames[2].pixels, expect_last.pixels);
  EXPECT_EQ(FilesInDir(), 1u);  // no temporary file left behind
}

TEST_F(EncoderFiles, SaveKeepsTheAnimationAndFailsCleanly) {
  GifEncoder enc;
  ASSERT_TRUE(enc.Begin({8, 6, 1, "c"}).ok);
  ASSERT_TRUE(enc.AddFrame({10, 0}, MakeBmp(FewColours(8, 6, 3, 0))));
  ASSERT_TRUE(enc.Save(Path("one.gif")).ok);

  // Into a folder that does not exist, and over a folder: reported, nothing left.
  GifResult r = enc.Save(Path("missing/x.gif"));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.reason.empty());
  fs::create_directory(Path("taken"));
  fs::create_directory(Path("taken/inner"));
  r = enc.Save(Path("taken"));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(fs::is_directory(Path("taken")));
  EXPECT_EQ(FilesInDir(), 2u);

  // The animation is still there: a second save (over an existing file) writes it again.
  ASSERT_TRUE(enc.AddFrame({10, 0}, MakeBmp(FewColours(8, 6, 3, 1))));
  ASSERT_TRUE(enc.Save(Path("two.gif")).ok);
  ASSERT_TRUE(enc.Save(Path("one.gif")).ok);
  EXPECT_EQ(ReadFile(Path("one.gif")), ReadFile(Path("two.gif")));
  EXPECT_EQ(DecodeGif(ReadFile(Path("two.gif"))).frames.size(), 2u);

  // Clear and Reset leave no trace of the animation.
  enc.Clear();
  EXPECT_FALSE(enc.Save(Path("cleared.gif")).ok);  // no frames: nothing a viewer could open
  EXPECT_FALSE(fs::exists(Path("cleared.gif")));
  enc.Reset();
  EXPECT_FALSE(enc.Save(Path("reset.gif")).ok);
  EXPECT_FALSE(fs::exists(Path("reset.gif")));
}

TEST_F(EncoderFiles, SaveOnAnotherThreadCountsFramesUpToAll) {
  // Frames still being encoded when the save starts: it writes them as they
  // come, and another thread sees the share written only grow.
  GifEncoder enc;
  ASSERT_TRUE(enc.Begin({160, 120, 1, ""}).ok);
  constexpr int kFrames = 40;
  for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(enc.AddFrame({10, 1}, MakeBmp(ManyColours(160, 120, i))));
  SaveProgress progress;
  EXPECT_EQ(progress.Percent(), 0);
  GifResult result;
  std::atomic<bool> done{false};
  std::thread saver([&] {
    result = enc.Save(Path("long.gif"), &progress);
    done = true;
  });
  std::vector<int> seen;
  do {
    seen.push_back(progress.Percent());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (!done);
  saver.join();
  ASSERT_TRUE(result.ok) << result.reason;
  EXPECT_EQ(progress.Percent(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GE(seen.front(), 0);
  EXPECT_LE(seen.back(), 100);
  EXPECT_EQ(DecodeGif(ReadFile(Path("long.gif"))).frames.size(), std::size_t{kFrames});
}

TEST_F(EncoderFiles, InjectedDecoderIsUsed) {
  GifEncoder enc([](std::span<const std::uint8_t> bytes, DecodedImage& out) {
    if (bytes.size() != 1) return false;
    out = Solid(4, 4, MakePixel(bytes[0], 0, 0));
    return true;
  });
  ASSERT_TRUE(enc.Begin({4, 4, 0, ""}).ok);
  const std::uint8_t red[] = {200};
  EXPECT_TRUE(enc.AddFrame({10, 0}, red));
  ASSERT_TRUE(enc.Save(Path("i.gif")).ok);
  const DecodedGif gif = DecodeGif(ReadFile(Path("i.gif")));
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_EQ(gif.frames[0].pixels, Solid(4, 4, MakePixel(200, 0, 0)).pixels);
}

TEST(SingleFrameGif, ExactWhenItFitsCloseOtherwise) {
  const DecodedImage few = FewColours(33, 21, 256, 4), many = ManyColours(64, 48, 1);
  DecodedGif gif = DecodeGif(EncodeSingleFrameGif(few));
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_EQ(gif.frames[0].pixels, few.pixels);
  gif = DecodeGif(EncodeSingleFrameGif(many));
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_GT(Psnr(gif.frames[0].pixels, many.pixels), 30.0);
  EXPECT_TRUE(EncodeSingleFrameGif(DecodedImage{}).empty());
  EXPECT_TRUE(EncodeSingleFrameGif(DecodedImage{5, 5, {}}).empty());
}

}  // namespace
}  // namespace ostrel::gif
