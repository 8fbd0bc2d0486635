// The LZW coder on its own, decoded by giflib: every clearing policy and the
// choice of alternative indices must give back a picture the decoder reads
// as one of the allowed indices per pixel.
#include <gtest/gtest.h>

#include <random>

#include "gif/gif_writer.h"
#include "gif/lzw.h"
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
  };
  for (const Case c : {Case{"at once", LzwClear::kAtOnce, false}, Case{"adaptive", LzwClear::kAdaptive, false},
                       Case{"at once, choices", LzwClear::kAtOnce, true},
                       Case{"adaptive, choices", LzwClear::kAdaptive, true}}) {
    SCOPED_TRACE(c.name);
    Bytes data;
    EXPECT_TRUE(AppendLzwImageData(indices, 6, data, c.choices ? std::span<const std::uint8_t>(alternatives)
                                                                : std::span<const std::uint8_t>(),
                                   c.clear));
    const std::vector<std::uint8_t> decoded = DecodeIndices(data, w, h);
    ASSERT_EQ(decoded.size(), indices.size());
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

}  // namespace
}  // namespace ostrel::gif
