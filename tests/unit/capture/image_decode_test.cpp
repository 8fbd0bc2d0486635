/*
 * Feeds DecodeImageFile with files made by three different writers (the BMP builder, giflib and
 * Qt) and compares size and pixels with the source picture. Lossless formats must match exactly
 * and JPEG within a small tolerance. Undecodable input must be refused without touching the output
 * arguments.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "platform/image_decode.h"
#include "unit/capture/test_images.h"

namespace ostrel::platform {
namespace {

ImageBytes EncodeWithQt(const testing::Picture& picture, const char* format) {
  QImage image(picture.width, picture.height, QImage::Format_RGB32);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      image.setPixel(x, y, picture.rgb[std::size_t(y * picture.width + x)]);
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The buffer has to be open for writing before save() can use it as a device; what it receives
  // ends up in bytes.
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return ImageBytes(bytes.begin(), bytes.end());
}

// The decoder is expected to give ARGB with full alpha, while Picture holds no alpha: 0x123456
// becomes 0xFF123456.
std::vector<std::uint32_t> Opaque(const testing::Picture& picture) {
  std::vector<std::uint32_t> argb;
  for (std::uint32_t rgb : picture.rgb) argb.push_back(0xFF000000u | rgb);
  return argb;
}

TEST(DecodeImageFile, LosslessFormatsGiveThePixelsExactly) {
  const testing::Picture picture = testing::FewColourPicture(23, 11);
  const struct {
    const char* name;
    ImageBytes file;
  } cases[] = {
      {"bmp (capture layout)", testing::ToBmp(picture)},
      {"gif (giflib)", testing::EncodeGifWithGiflib(picture)},
      {"png", EncodeWithQt(picture, "png")},
  };
  for (const auto& c : cases) {
    Size size;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(DecodeImageFile(c.file, size, pixels)) << c.name;
    EXPECT_EQ(size, (Size{23, 11})) << c.name;
    EXPECT_EQ(pixels, Opaque(picture)) << c.name;
  }
}

TEST(DecodeImageFile, JpegGivesAClosePicture) {
  testing::Picture grey{16, 16, std::vector<std::uint32_t>(256, 0x808080)};
  Size size;
  std::vector<std::uint32_t> pixels;
  ASSERT_TRUE(DecodeImageFile(EncodeWithQt(grey, "jpeg"), size, pixels));
  EXPECT_EQ(size, (Size{16, 16}));
  for (std::uint32_t p : pixels) {
    EXPECT_EQ(p >> 24, 0xFFu);
    // JPEG is lossy, so the green byte may be off by up to 3, from 0x7D to 0x83.
    EXPECT_NEAR(int((p >> 8) & 0xFF), 0x80, 3);
  }
}

TEST(DecodeImageFile, EmptyOrGarbageFailsAndLeavesTheOutputs) {
  const ImageBytes garbage(300, 0x5A);
  // These are no bytes at all, a wrong signature, and a right signature with too little after it.
  for (const ImageBytes& file : {ImageBytes{}, garbage, ImageBytes{'B', 'M', 1, 2, 3}}) {
    // The outputs start with recognisable values, so clearing or resizing them before a failure
    // would show.
    Size size{4, 5};
    std::vector<std::uint32_t> pixels{1, 2, 3};
    EXPECT_FALSE(DecodeImageFile(file, size, pixels));
    EXPECT_EQ(size, (Size{4, 5}));
    EXPECT_EQ(pixels, (std::vector<std::uint32_t>{1, 2, 3}));
  }
}

}  // namespace
}  // namespace ostrel::platform
