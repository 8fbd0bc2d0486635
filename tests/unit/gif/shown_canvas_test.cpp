// Recoding a written image against what is on screen: the picture shown
// after it must not change, and the data must not grow.
#include <gtest/gtest.h>

#include <random>

#include "gif/lzw.h"
#include "gif/lzw_decode.h"
#include "gif/shown_canvas.h"

namespace ostrel::gif {
namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 24;

EncodedRegion Image(const std::vector<std::uint8_t>& indices, int transparent) {
  EncodedRegion image;
  image.width = kWidth;
  image.height = kHeight;
  image.table_bits = 2;
  image.transparent_index = transparent;
  image.colour_table = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};  // red, green, blue, (transparent)
  AppendLzwImageData(indices, 2, image.image_data);
  return image;
}

// What the screen shows after drawing `images` in turn (indices per pixel,
// 3 = transparent).
std::vector<std::uint8_t> Shown(const std::vector<const EncodedRegion*>& images) {
  std::vector<std::uint8_t> screen(kWidth * kHeight, 3);
  for (const EncodedRegion* image : images) {
    std::vector<std::uint8_t> indices;
    EXPECT_TRUE(DecodeLzwImageData(image->image_data, screen.size(), indices));
    for (std::size_t i = 0; i < screen.size(); ++i)
      if (indices[i] != image->transparent_index) screen[i] = indices[i];
  }
  return screen;
}

TEST(ShownCanvas, UnchangedPixelsTakeTheColourOnScreenWhenThatIsSmaller) {
  // Stripes, then the stripes again at scattered pixels (a change back to
  // what is shown) with the pixels between left transparent, as a worker
  // codes unchanged pixels whose source colour its palette lacks.
  std::vector<std::uint8_t> stripes(kWidth * kHeight), scattered(kWidth * kHeight, 3);
  for (std::size_t i = 0; i < stripes.size(); ++i) stripes[i] = static_cast<std::uint8_t>(i % 3);
  std::mt19937 rng(7);
  for (std::size_t i = 0; i < scattered.size(); i += 1 + rng() % 12) scattered[i] = stripes[i];
  // A plain picture first, which the stripes cover: what is on screen is
  // what the last of them drew.
  const EncodedRegion plain = Image(std::vector<std::uint8_t>(kWidth * kHeight, 2), -1);
  const EncodedRegion first = Image(stripes, -1);
  const EncodedRegion second = Image(scattered, 3);
  const std::vector<std::uint8_t> expected = Shown({&plain, &first, &second});

  ShownCanvas canvas;
  canvas.Reset(kWidth, kHeight);
  EncodedRegion plain_written = plain;
  EncodedRegion first_written = first;
  EncodedRegion second_written = second;
  canvas.RecodeAndDraw(plain_written, plain_written.colour_table);
  canvas.RecodeAndDraw(first_written, first_written.colour_table);
  canvas.RecodeAndDraw(second_written, second_written.colour_table);
  EXPECT_EQ(first_written.image_data, first.image_data);  // nothing to recode without transparency
  EXPECT_LT(second_written.image_data.size(), second.image_data.size());
  EXPECT_EQ(Shown({&plain_written, &first_written, &second_written}), expected);
}

TEST(ShownCanvas, NothingKnownOnScreenLeavesTheImageAsItIs) {
  std::vector<std::uint8_t> dotted(kWidth * kHeight);
  for (std::size_t i = 0; i < dotted.size(); ++i) dotted[i] = i % 8 == 0 ? 1 : 3;
  const EncodedRegion image = Image(dotted, 3);
  ShownCanvas canvas;
  canvas.Reset(kWidth, kHeight);
  EncodedRegion written = image;
  canvas.RecodeAndDraw(written, written.colour_table);
  EXPECT_EQ(written.image_data, image.image_data);
}

}  // namespace
}  // namespace ostrel::gif
