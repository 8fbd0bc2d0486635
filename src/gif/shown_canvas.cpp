#include "gif/shown_canvas.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "gif/lzw.h"
#include "gif/lzw_decode.h"

namespace ostrel::gif {
namespace {

// Never a palette colour (those have a clear top byte).
constexpr Pixel kUnknown = 0xFF000000u;

// Stretches of transparent pixels up to this long in a row go in the colour
// on screen (they sit inside text and edges, where that colour continues
// strings); longer ones stay transparent, as the frame's coder chose.
constexpr std::size_t kMaxOwnRun = 16;

// Recoding is only tried when it changes at least 1/kMinChangeShare of the
// image's pixels: fewer seldom pay for the extra LZW pass.
constexpr std::size_t kMinChangeShare = 64;

// A colour table as pixels, and the entry of a colour in it (by an open
// hash: a screen's rows change colour often).
class Entries {
 public:
  Entries(std::span<const std::uint8_t> table, int transparent) {
    colours_.fill(kUnknown);
    slots_.fill(kEmpty);
    const std::size_t entries = std::min<std::size_t>(table.size() / 3, 256);
    for (std::size_t i = 0; i < entries; ++i) {
      const Pixel c = (Pixel{table[3 * i]} << 16) | (Pixel{table[3 * i + 1]} << 8) | table[3 * i + 2];
      colours_[i] = c;
      if (static_cast<int>(i) == transparent) continue;
      std::uint32_t slot = Hash(c);
      while (slots_[slot] != kEmpty && (slots_[slot] >> 8) != c) slot = (slot + 1) & (kSlots - 1);
      if (slots_[slot] == kEmpty) slots_[slot] = (c << 8) | static_cast<std::uint32_t>(i);
    }
  }
  Pixel Colour(std::uint8_t index) const { return colours_[index]; }
  // The entry showing `colour`, or -1.
  int Find(Pixel colour) const {
    if (colour & 0xFF000000u) return -1;
    for (std::uint32_t slot = Hash(colour);; slot = (slot + 1) & (kSlots - 1)) {
      const std::uint32_t v = slots_[slot];
      if (v == kEmpty) return -1;
      if ((v >> 8) == colour) return static_cast<int>(v & 0xFF);
    }
  }

 private:
  static constexpr std::uint32_t kSlots = 1024;  // at most a quarter full
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static std::uint32_t Hash(Pixel c) { return (c * 2654435761u) >> 22; }
  std::array<Pixel, 256> colours_;
  std::array<std::uint32_t, kSlots> slots_;
};

}  // namespace

void ShownCanvas::Reset(int width, int height) {
  width_ = width;
  height_ = height;
  shown_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kUnknown);
  deferred_.clear();
}

void ShownCanvas::Release() {
  width_ = height_ = 0;
  std::vector<Pixel>().swap(shown_);
  std::vector<Deferred>().swap(deferred_);
  std::vector<std::uint8_t>().swap(indices_);
  std::vector<std::int16_t>().swap(own_);
  std::vector<Stretch>().swap(stretches_);
  std::vector<std::uint8_t>().swap(recoded_);
  std::vector<std::uint8_t>().swap(alternatives_);
  std::vector<std::uint8_t>().swap(data_);
}

void ShownCanvas::Forget(int left, int top, int width, int height) {
  const int x0 = std::max(left, 0), y0 = std::max(top, 0);
  const int x1 = std::min(left + width, width_), y1 = std::min(top + height, height_);
  for (int y = y0; y < y1; ++y) {
    Pixel* row = shown_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    std::fill(row + x0, row + std::max(x0, x1), kUnknown);
  }
}

void ShownCanvas::DrawDeferred() {
  for (const Deferred& image : deferred_) {
    const std::size_t w = static_cast<std::size_t>(image.width);
    const std::size_t h = static_cast<std::size_t>(image.height);
    if (!DecodeLzwImageData(image.image_data, w * h, indices_)) {
      Forget(image.left, image.top, image.width, image.height);
      continue;
    }
    const Entries entries(image.colour_table, -1);
    for (std::size_t y = 0; y < h; ++y) {
      const std::uint8_t* in = indices_.data() + y * w;
      Pixel* shown = shown_.data() + (static_cast<std::size_t>(image.top) + y) * static_cast<std::size_t>(width_) +
                     static_cast<std::size_t>(image.left);
      for (std::size_t x = 0; x < w; ++x) shown[x] = entries.Colour(in[x]);
    }
  }
  deferred_.clear();
}

void ShownCanvas::RecodeAndDraw(EncodedRegion& image, std::span<const std::uint8_t> colour_table) {
  if (image.left < 0 || image.top < 0 || image.width <= 0 || image.height <= 0 ||
      image.left + image.width > width_ || image.top + image.height > height_) {
    DrawDeferred();
    Forget(image.left, image.top, image.width, image.height);
    return;
  }
  if (image.transparent_index < 0) {
    // An image without transparency hides all it covers: reading it back
    // waits until a later image needs what is on screen, and is skipped
    // when a later one covers it first (video, where every frame changes
    // the whole picture).
    std::erase_if(deferred_, [&](const Deferred& d) {
      return d.left >= image.left && d.top >= image.top && d.left + d.width <= image.left + image.width &&
             d.top + d.height <= image.top + image.height;
    });
    if (deferred_.size() >= kMaxDeferred) DrawDeferred();
    deferred_.push_back(Deferred{image.left, image.top, image.width, image.height, image.image_data,
                                 std::vector<std::uint8_t>(colour_table.begin(), colour_table.end())});
    return;
  }
  DrawDeferred();
  const std::size_t w = static_cast<std::size_t>(image.width);
  const std::size_t h = static_cast<std::size_t>(image.height);
  const std::size_t stride = static_cast<std::size_t>(width_);
  Pixel* const origin = shown_.data() + static_cast<std::size_t>(image.top) * stride + static_cast<std::size_t>(image.left);
  if (!DecodeLzwImageData(image.image_data, w * h, indices_)) {
    Forget(image.left, image.top, image.width, image.height);
    return;
  }
  const int t = image.transparent_index;
  const Entries entries(colour_table, t);
  // The index that showed what is on screen before this image, per pixel
  // (-1: none), found while the image is drawn: the picture is the same
  // whichever index the coder takes. The same pass notes the short stretches
  // of transparent pixels that may go in the colour on screen: those where
  // every pixel has it.
  own_.resize(w * h);
  stretches_.clear();
  std::size_t changed = 0;
  for (std::size_t y = 0; y < h; ++y) {
    Pixel* shown = origin + y * stride;
    const std::uint8_t* in = indices_.data() + y * w;
    std::int16_t* own = own_.data() + y * w;
    Pixel last_colour = kUnknown;
    int last_entry = -1;
    std::size_t x = 0;
    while (x < w) {
      for (; x < w && in[x] != t; ++x) {
        const Pixel colour = entries.Colour(in[x]);
        own[x] = colour == shown[x] ? in[x] : -1;
        shown[x] = colour;
      }
      if (x == w) break;
      // A stretch of transparent pixels: each may take the entry of the
      // colour on screen. The first takes the last entry found when its
      // colour is the last one's, which the test after the loop covers.
      const std::size_t run_start = x;
      bool all_own = true;
      for (; x < w && in[x] == t; ++x) {
        if (shown[x] != last_colour) {
          last_colour = shown[x];
          last_entry = entries.Find(shown[x]);
          all_own = all_own && last_entry >= 0;
        }
        own[x] = static_cast<std::int16_t>(last_entry);
      }
      if (all_own && own[run_start] >= 0 && x - run_start <= kMaxOwnRun) {
        stretches_.push_back({static_cast<std::uint32_t>(y * w + run_start), static_cast<std::uint32_t>(y * w + x)});
        changed += x - run_start;
      }
    }
  }
  // (Stretches are noted in 32 bits: a larger image is only drawn.)
  if (changed * kMinChangeShare < w * h || w * h > UINT32_MAX) return;

  recoded_.assign(indices_.begin(), indices_.begin() + static_cast<std::ptrdiff_t>(w * h));
  alternatives_.resize(w * h);
  for (std::size_t i = 0; i < w * h; ++i) {
    const std::uint8_t in = indices_[i];
    const std::int16_t own = own_[i];
    alternatives_[i] = own >= 0 ? static_cast<std::uint8_t>(in == t ? own : t) : in;
  }
  for (const Stretch& stretch : stretches_) {
    for (std::uint32_t i = stretch.begin; i < stretch.end; ++i) {
      recoded_[i] = static_cast<std::uint8_t>(own_[i]);
      alternatives_[i] = static_cast<std::uint8_t>(t);
    }
  }
  data_.clear();
  bool filled = false;
  const int min_code_size = image.image_data.empty() ? 2 : image.image_data[0];
  if (AppendLzwImageDataWithin(image.image_data.size() - 1, recoded_, min_code_size, data_, alternatives_,
                               LzwClear::kAtOnce, filled))
    image.image_data.assign(data_.begin(), data_.end());
}

}  // namespace ostrel::gif
