/*
 * Checks the 32-bit BMP files the program builds in memory, first byte by byte against the header
 * layout and the size limits, then by letting Qt decode one and comparing its pixels. The second
 * check catches swapped rows or channels, which the header cannot reveal.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "platform/bmp_file.h"
#include "unit/capture/test_images.h"

namespace ostrel::platform {
namespace {

// Assembles a little-endian value, lowest byte first: 54, 0, 0, 0 reads as 54.
std::uint32_t U32At(const ImageBytes& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

TEST(Bmp32, HeaderDescribesTopDownUncompressed32BitPixels) {
  const ImageBytes bmp = MakeBlackBmp32(3, 2);
  // 14 bytes of file header, 40 of info header, then 3 * 2 pixels of 4 bytes: 78 in all.
  ASSERT_EQ(bmp.size(), 54u + 3 * 2 * 4);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(U32At(bmp, 2), bmp.size());            // bfSize
  EXPECT_EQ(U32At(bmp, 10), 54u);                  // bfOffBits
  EXPECT_EQ(U32At(bmp, 14), 40u);                  // biSize
  EXPECT_EQ(std::int32_t(U32At(bmp, 18)), 3);      // biWidth
  EXPECT_EQ(std::int32_t(U32At(bmp, 22)), -2);     // biHeight: top-down
  EXPECT_EQ(bmp[28] | bmp[29] << 8, 32);           // biBitCount
  EXPECT_EQ(U32At(bmp, 30), 0u);                   // BI_RGB
  EXPECT_EQ(U32At(bmp, 34), 24u);                  // biSizeImage
}

TEST(Bmp32, EmptyOrTooLargeForTheFormatGivesNoFile) {
  EXPECT_EQ(Bmp32FileBytes(0, 5), 0u);
  EXPECT_EQ(Bmp32FileBytes(5, 0), 0u);
  EXPECT_EQ(Bmp32FileBytes(-1, 5), 0u);
  EXPECT_EQ(Bmp32FileBytes(65535, 65535), 0u);  // over 4 GiB
  EXPECT_TRUE(MakeBlackBmp32(0, 5).empty());
  // The total is 4294836278, just below the 4294967296 that a 32-bit size field cannot hold. The
  // ull suffix keeps the product from overflowing int.
  EXPECT_EQ(Bmp32FileBytes(32768, 32767), 54u + 32768ull * 32767 * 4);
}

// The toolkit's reader (and so TranscodeImage and DecodeImageFile) must read
// the rows top-down and the channels in the right order.
TEST(Bmp32, ToolkitReadsOurBmpAsWritten) {
  const testing::Picture picture = testing::FewColourPicture(7, 5);
  const ImageBytes bmp = testing::ToBmp(picture);
  const QImage image = QImage::fromData(bmp.data(), int(bmp.size()));
  ASSERT_FALSE(image.isNull());
  ASSERT_EQ(image.size(), QSize(7, 5));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(image.pixel(x, y), 0xFF000000u | picture.rgb[std::size_t(y * 7 + x)]) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace ostrel::platform
