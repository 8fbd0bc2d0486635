#include "gif/frame_coder.h"

#include <algorithm>
#include <bit>

#include "gif/gif_writer.h"
#include "gif/lzw.h"

namespace ostrel::gif {
namespace {

// Palette size for photographic frames: 150 colours keep mean SSIM on video
// content well above a global-palette encoder's while LZW codes stay short.
constexpr int kPhotoColours = 150;

int TableBits(std::size_t entries) {
  int bits = 1;
  while ((std::size_t{1} << bits) < entries) ++bits;
  return bits;
}

// Error diffusion (Floyd-Steinberg, serpentine, damped to 7/8) over the
// changed pixels only: unchanged pixels stay as they are shown, so a still
// area never changes from frame to frame.
void MapDithered(const FrameRegion& region, NearestColour& nearest, bool exact, std::span<const Pixel> palette,
                 std::vector<std::uint8_t>& out, int transparent) {
  const int w = region.width;
  std::vector<int> err_now((static_cast<std::size_t>(w) + 2) * 3, 0);
  std::vector<int> err_next((static_cast<std::size_t>(w) + 2) * 3, 0);
  for (int y = 0; y < region.height; ++y) {
    const bool reverse = (y & 1) != 0;
    std::fill(err_next.begin(), err_next.end(), 0);
    for (int step = 0; step < w; ++step) {
      const int x = reverse ? w - 1 - step : step;
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const Pixel p = region.pixels[i];
      if (p & kSkipBit) {
        out[i] = static_cast<std::uint8_t>(transparent);
        continue;
      }
      const int* e = &err_now[(static_cast<std::size_t>(x) + 1) * 3];
      // Errors are kept in 1/16 units.
      const int want[3] = {static_cast<int>(RedOf(p)) + e[0] / 16, static_cast<int>(GreenOf(p)) + e[1] / 16,
                           static_cast<int>(BlueOf(p)) + e[2] / 16};
      const unsigned r = static_cast<unsigned>(std::clamp(want[0], 0, 255));
      const unsigned g = static_cast<unsigned>(std::clamp(want[1], 0, 255));
      const unsigned b = static_cast<unsigned>(std::clamp(want[2], 0, 255));
      const std::uint8_t idx = exact ? nearest.FindExact(MakePixel(r, g, b)) : nearest.Find(r, g, b);
      out[i] = idx;
      const Pixel q = palette[idx];
      const int diff[3] = {static_cast<int>(r) - static_cast<int>(RedOf(q)),
                           static_cast<int>(g) - static_cast<int>(GreenOf(q)),
                           static_cast<int>(b) - static_cast<int>(BlueOf(q))};
      const int ahead = reverse ? -1 : 1;
      for (int c = 0; c < 3; ++c) {
        const int d = diff[c] * 7 / 8;  // damping keeps noise and LZW cost down
        err_now[(static_cast<std::size_t>(x + ahead) + 1) * 3 + c] += d * 7;
        err_next[(static_cast<std::size_t>(x - ahead) + 1) * 3 + c] += d * 3;
        err_next[(static_cast<std::size_t>(x) + 1) * 3 + c] += d * 5;
        err_next[(static_cast<std::size_t>(x + ahead) + 1) * 3 + c] += d * 1;
      }
    }
    std::swap(err_now, err_next);
  }
}

void FinishTable(EncodedRegion& enc, const std::vector<Pixel>& palette) {
  const std::size_t entries = palette.size() + (enc.transparent_index >= 0 ? 1 : 0);
  enc.table_bits = TableBits(entries);
  enc.colour_table.assign(std::size_t{3} << enc.table_bits, 0);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    enc.colour_table[3 * i] = static_cast<std::uint8_t>(RedOf(palette[i]));
    enc.colour_table[3 * i + 1] = static_cast<std::uint8_t>(GreenOf(palette[i]));
    enc.colour_table[3 * i + 2] = static_cast<std::uint8_t>(BlueOf(palette[i]));
  }
}

// LZW data of the indices, with the clearing policy that gives fewer bytes
// when the picture is large enough to fill the string table. (Photographic
// pictures never gained from keeping a full table, so they skip the trial.)
void Compress(std::span<const std::uint8_t> indices, int min_code_size, std::span<const std::uint8_t> alternatives,
              bool try_adaptive, Bytes& out) {
  out.clear();
  const bool filled = AppendLzwImageData(indices, min_code_size, out, alternatives, LzwClear::kAtOnce);
  if (!try_adaptive || !filled) return;
  thread_local Bytes other;
  other.clear();
  AppendLzwImageData(indices, min_code_size, other, alternatives, LzwClear::kAdaptive);
  if (other.size() < out.size()) out.swap(other);
}

}  // namespace

EncodedRegion EncodeRegion(const FrameRegion& region) {
  EncodedRegion enc;
  enc.left = region.left;
  enc.top = region.top;
  enc.width = region.width;
  enc.height = region.height;
  const std::size_t n = static_cast<std::size_t>(region.width) * static_cast<std::size_t>(region.height);
  const std::span<const Pixel> pixels(region.pixels.data(), n);
  const bool transparency = region.has_unchanged;
  const int colour_limit = transparency ? 255 : 256;

  std::vector<Pixel> palette;
  bool screen_like = true;
  thread_local std::vector<std::uint8_t> indices;  // reused: no fresh pages per frame
  thread_local std::vector<std::uint8_t> alternatives;  // the other index an unchanged pixel may take
  indices.resize(n);
  alternatives.clear();
  enc.exact = CollectExactPalette(pixels, colour_limit, palette);
  if (enc.exact) {
    if (palette.empty()) palette.push_back(0);
    const int t = transparency ? static_cast<int>(palette.size()) : -1;
    ExactIndex index(palette);
    if (transparency) alternatives.resize(n);
    int prev = -1;
    for (std::size_t i = 0; i < n; ++i) {
      const Pixel p = pixels[i];
      if (p & kSkipBit) {
        // Either transparent or the pixel's own colour, when the palette has
        // it: keep the current run going, and let the coder take the other
        // where that continues a string it knows.
        const int own = index.Find(p);
        if (prev >= 0 && prev != t && prev == own) {
          indices[i] = static_cast<std::uint8_t>(prev);
          alternatives[i] = static_cast<std::uint8_t>(t);
        } else {
          indices[i] = static_cast<std::uint8_t>(t);
          alternatives[i] = static_cast<std::uint8_t>(own >= 0 ? own : t);
          prev = t;
        }
        continue;
      }
      prev = index.Find(p);
      indices[i] = static_cast<std::uint8_t>(prev);
      if (transparency) alternatives[i] = static_cast<std::uint8_t>(prev);
    }
    enc.transparent_index = t;
  } else {
    // Screen content (a few thousand colours at most) gets the full palette,
    // two k-means passes and exact nearest colours: it is cheap there and
    // keeps text and edges clean. Photographic content gets fewer colours
    // (shorter LZW codes) and the table-driven mapping.
    screen_like = !FrequentColours(pixels, 256, 1).empty();
    palette = screen_like ? QuantizeColours(pixels, colour_limit, 0, 2)
                          : QuantizeColours(pixels, std::min(colour_limit, kPhotoColours), 0, 1);
    const int t = transparency ? static_cast<int>(palette.size()) : -1;
    NearestColour nearest(palette);
    if (region.dither == DitherMode::kErrorDiffusion) {
      MapDithered(region, nearest, screen_like, palette, indices, t);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        const Pixel p = pixels[i];
        if (p & kSkipBit) {
          indices[i] = static_cast<std::uint8_t>(t);
          continue;
        }
        indices[i] = screen_like ? nearest.FindExact(p) : nearest.Find(p);
      }
    }
    enc.transparent_index = t;
  }

  FinishTable(enc, palette);
  // LZW output goes to a reused buffer first and is then copied at its exact
  // size: large short-lived allocations would fragment the heap over a long
  // recording.
  thread_local Bytes lzw_out;
  Compress(std::span(indices.data(), n), std::max(2, enc.table_bits), alternatives, screen_like, lzw_out);
  enc.image_data.assign(lzw_out.begin(), lzw_out.end());

  // Unchanged pixels drawn in their own colours instead of transparent: an
  // exact palette of the whole box may compress better (text that moved).
  std::vector<Pixel> all_colours;
  if (enc.exact && transparency && CollectExactPalette(pixels, 256, all_colours, true)) {
    EncodedRegion opaque;
    opaque.left = enc.left;
    opaque.top = enc.top;
    opaque.width = enc.width;
    opaque.height = enc.height;
    opaque.exact = true;
    opaque.transparent_index = -1;
    ExactIndex index(all_colours);
    for (std::size_t i = 0; i < n; ++i) indices[i] = static_cast<std::uint8_t>(index.Find(pixels[i]));
    FinishTable(opaque, all_colours);
    Compress(std::span(indices.data(), n), std::max(2, opaque.table_bits), {}, true, lzw_out);
    if (lzw_out.size() + opaque.colour_table.size() < enc.image_data.size() + enc.colour_table.size()) {
      opaque.image_data.assign(lzw_out.begin(), lzw_out.end());
      return opaque;
    }
  }
  return enc;
}

}  // namespace ostrel::gif
