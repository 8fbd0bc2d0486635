// The BMP reader: the layouts screen captures come in, and hostile input.
#include <gtest/gtest.h>

#include <random>

#include "gif/bmp_decoder.h"
#include "gif_test_support.h"

namespace ostrel::gif {
namespace {

using testing::MakeBmp;

// Red follows the column and green the row, so flipped rows, shifted columns or swapped channels
// change the result. At 7 x 5, red runs from 0 to 240 and green from 0 to 200.
DecodedImage Pattern(int w, int h) {
  DecodedImage img{w, h, std::vector<Pixel>(static_cast<std::size_t>(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.pixels[static_cast<std::size_t>(y) * w + x] = MakePixel(x * 40, y * 50, x ^ y);
  return img;
}

// Writes v with the low byte first, the order of BMP fields. All four bytes from at on must
// already exist in b.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 32-bit BI_BITFIELDS file with the masks after a 40-byte header, pixels
// stored as 0xRRGGBBxx (an unusual order that only the masks explain).
std::vector<std::uint8_t> BitfieldsBmp(const DecodedImage& img) {
  // The pixels start at 66: 14 bytes of file header, 40 of info header and 12 for the three masks.
  std::vector<std::uint8_t> b(66 + img.pixels.size() * 4, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, 66);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(img.width));
  // A negative height marks rows stored from the top, so the pixels can be written in the order of
  // img.pixels.
  Put32(b, 22, static_cast<std::uint32_t>(-img.height));
  b[26] = 1;
  b[28] = 32;
  Put32(b, 30, 3);
  Put32(b, 54, 0xFF000000u);
  Put32(b, 58, 0x00FF0000u);
  Put32(b, 62, 0x0000FF00u);
  for (std::size_t i = 0; i < img.pixels.size(); ++i) {
    const Pixel p = img.pixels[i];
    // The low byte lies outside all three masks and is not zero, so a reader that lets it into a
    // channel gives a wrong colour. Red 0x12, green 0x34 and blue 0x56 are stored as 0x1234567F.
    Put32(b, 66 + 4 * i, (RedOf(p) << 24) | (GreenOf(p) << 16) | (BlueOf(p) << 8) | 0x7F);
  }
  return b;
}

// An 8-bit file with a colour table: each pixel's index is its x.
std::vector<std::uint8_t> IndexedBmp(int w, int h) {
  // Rows are padded to a multiple of 4 bytes: a width of 5 takes 8.
  const int stride = (w + 3) & ~3;
  std::vector<std::uint8_t> b(54 + 256 * 4 + static_cast<std::size_t>(stride) * h, 0);
  b[0] = 'B';
  b[1] = 'M';
  // The pixels follow the headers (54 bytes) and 256 table entries of 4 bytes, at 1078.
  Put32(b, 10, 54 + 1024);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(w));
  Put32(b, 22, static_cast<std::uint32_t>(h));
  b[26] = 1;
  b[28] = 8;
  // Each entry has its own colour, so a wrong index cannot pass: index 2 is (2, 253, 7).
  for (int i = 0; i < 256; ++i) Put32(b, 54 + 4 * static_cast<std::size_t>(i), MakePixel(i, 255 - i, 7));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b[54 + 1024 + static_cast<std::size_t>(y) * stride + x] = static_cast<std::uint8_t>(x);
  return b;
}

TEST(BmpDecoder, ReadsTheCommonLayouts) {
  const DecodedImage img = Pattern(7, 5);  // odd width: rows are padded
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"24-bit bottom-up", MakeBmp(img, 24, false)},
      {"24-bit top-down", MakeBmp(img, 24, true)},
      {"32-bit bottom-up", MakeBmp(img, 32, false)},
      {"32-bit top-down", MakeBmp(img, 32, true)},
      {"32-bit bitfields", BitfieldsBmp(img)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedImage out;
    ASSERT_TRUE(DecodeBmp(c.bytes, out));
    EXPECT_EQ(out.width, 7);
    EXPECT_EQ(out.height, 5);
    // The expected pixels are the same for both row orders, since the decoder has to deliver rows
    // from the top however the file stores them.
    EXPECT_EQ(out.pixels, img.pixels);
  }
  DecodedImage out;
  ASSERT_TRUE(DecodeBmp(IndexedBmp(5, 3), out));
  // Looks at the last of the three rows, which starts at pixel 10. All rows hold the same indices,
  // so this does not depend on the row order.
  for (int x = 0; x < 5; ++x) EXPECT_EQ(out.pixels[static_cast<std::size_t>(2 * 5 + x)], MakePixel(x, 255 - x, 7));
}

TEST(BmpDecoder, RejectsMalformedHeaders) {
  const std::vector<std::uint8_t> good = MakeBmp(Pattern(4, 4));
  // Copies the valid file and overwrites four bytes, so each case has a single reason to be
  // refused.
  const auto with = [&](std::size_t at, std::uint32_t v) {
    std::vector<std::uint8_t> b = good;
    Put32(b, at, v);
    return b;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // The offsets are those of the BMP headers: 10 pixel offset, 14 header size, 18 width, 22
  // height, 28 bit depth, 30 compression. The depth field has only two bytes, so that edit also
  // writes zeros to the low half of the compression field. INT_MIN is listed because its negation
  // does not fit in an int, and a width of 60000 asks for far more pixel data than a 4 x 4 file
  // holds.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"not BM", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"pixel offset past end", with(10, 0xFFFFFFF0u)},
      {"header size huge", with(14, 0x7FFFFFFFu)},
      {"zero width", with(18, 0)},
      {"negative width", with(18, 0xFFFFFFFFu)},
      {"height INT_MIN", with(22, 0x80000000u)},
      {"huge size, little data", with(18, 60000)},
      {"RLE compression", with(30, 1)},
      {"bit depth 7", with(28, 7)},
  };
  for (const Case& c : cases) {
    DecodedImage out;
    EXPECT_FALSE(DecodeBmp(c.bytes, out)) << c.name;
  }
}

// Every truncation and many random corruptions of valid files: the reader
// must answer without reading out of bounds (run under AddressSanitizer).
TEST(BmpDecoder, SurvivesTruncatedAndMutatedFiles) {
  const std::vector<std::vector<std::uint8_t>> seeds = {MakeBmp(Pattern(9, 4), 24), MakeBmp(Pattern(5, 6), 32, true),
                                                        BitfieldsBmp(Pattern(3, 3)), IndexedBmp(6, 2)};
  // A fixed seed makes a failing round repeatable.
  std::mt19937 rng(1234);
  std::size_t accepted = 0;
  for (const auto& seed : seeds) {
    // Runs from the empty file to one byte short of the whole.
    for (std::size_t n = 0; n < seed.size(); ++n) {
      DecodedImage out;
      if (DecodeBmp(std::span(seed.data(), n), out)) {
        ++accepted;
        // Whatever is accepted must have exactly one pixel for each position, as code that indexes
        // by width and height relies on it.
        EXPECT_EQ(out.pixels.size(), static_cast<std::size_t>(out.width) * out.height);
      }
    }
    for (int round = 0; round < 3000; ++round) {
      std::vector<std::uint8_t> b = seed;
      const int edits = 1 + static_cast<int>(rng() % 4);
      for (int e = 0; e < edits; ++e) {
        // The first 80 bytes take in the 54 bytes of headers, the bitfield masks up to 66 and the
        // start of what follows.
        const std::size_t at = rng() % std::min<std::size_t>(b.size(), 80);  // mostly the headers
        // At least a quarter of the edits write 0xFF, which readily turns a field huge or
        // negative.
        b[at] = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0xFF : rng());
      }
      // About a third of the files are cut as well. The remainder is below the current size, so
      // the file always gets shorter, possibly empty.
      if (rng() % 3 == 0) b.resize(rng() % b.size());
      DecodedImage out;
      if (DecodeBmp(b, out)) {
        ++accepted;
        EXPECT_EQ(out.pixels.size(), static_cast<std::size_t>(out.width) * out.height);
      }
    }
  }
  // If every damaged file were refused, the size checks above would never have run.
  EXPECT_GT(accepted, 0u);
}

}  // namespace
}  // namespace ostrel::gif
