/*
 * Checks the cursor file that PointerImage returns, first byte by byte against the layout of a CUR
 * file and then as a picture decoded by Qt. The decoded checks cover the tip, the transparent
 * surroundings, the closed outline and the size of the arrow.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "platform/pointer_image.h"

namespace ostrel::platform {
namespace {

// Reads two bytes with the low one first, so E8 02 gives 0x02E8 = 744. The caller must make sure
// that at + 1 is inside the span.
unsigned U16At(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | b[at + 1] << 8; }

// A null format lets Qt detect the type from the content. Converting to ARGB32 gives the mask's
// transparency as alpha, whatever format the reader chose.
QImage DecodedPointer(const char* format) {
  const auto file = PointerImage();
  return QImage::fromData(file.data(), int(file.size()), format)
      .convertToFormat(QImage::Format_ARGB32);
}

TEST(PointerImage, IsA766ByteCursorFileWithTheHotspotAtTheTip) {
  const auto file = PointerImage();
  // Fatal on a mismatch, because the reads below index the file without checking its length.
  ASSERT_EQ(file.size(), 766u);
  EXPECT_EQ(U16At(file, 0), 0u);   // reserved
  EXPECT_EQ(U16At(file, 2), 2u);   // type: cursor
  EXPECT_EQ(U16At(file, 4), 1u);   // one image
  EXPECT_EQ(file[6], 32);          // width
  EXPECT_EQ(file[7], 32);          // height
  EXPECT_EQ(file[8], 16);          // colours
  EXPECT_EQ(U16At(file, 10), 2u);  // hotspot x
  EXPECT_EQ(U16At(file, 12), 4u);  // hotspot y
  // A 6-byte file header and one 16-byte directory entry take the first 22 bytes. The other 744
  // are a 40-byte info header, 16 colours of 4 bytes, 32 rows of 16 bytes for the colours and 32
  // rows of 4 bytes for the mask.
  EXPECT_EQ(U16At(file, 14) | U16At(file, 16) << 16, 766u - 22u);  // image bytes
  EXPECT_EQ(U16At(file, 18) | U16At(file, 20) << 16, 22u);         // image offset
  EXPECT_EQ(U16At(file, 22 + 8), 64u);                             // colour + mask rows
  EXPECT_EQ(U16At(file, 22 + 14), 4u);                             // bits per pixel
}

// The toolkit's ICO reader reads cursor files too, mask included.
TEST(PointerImage, DecodesToAWhiteArrowWithBlackOutlineOnTransparency) {
  for (const char* format : {"ICO", "CUR", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(format != nullptr ? format : "detected");
    const QImage image = DecodedPointer(format);
    ASSERT_EQ(image.size(), QSize(32, 32));

    EXPECT_EQ(image.pixel(2, 4), 0xFF000000u) << "tip: opaque black";
    EXPECT_EQ(image.pixel(3, 6), 0xFFFFFFFFu) << "inside: opaque white";
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(31, 31)), 0);
    EXPECT_EQ(qAlpha(image.pixel(2, 3)), 0) << "nothing above the tip";
    EXPECT_EQ(qAlpha(image.pixel(1, 4)), 0) << "nothing left of the tip";

    // Both bounds start outside the image, so the first opaque pixel replaces them.
    int top = 32, bottom = -1, whites = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const QRgb p = image.pixel(x, y);
        if (qAlpha(p) == 0) continue;
        ASSERT_EQ(qAlpha(p), 255) << x << "," << y;
        ASSERT_TRUE(p == 0xFF000000u || p == 0xFFFFFFFFu) << x << "," << y;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        if (p == 0xFFFFFFFFu) {
          ++whites;
          // A white pixel never touches transparency: the outline is closed.
          for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            EXPECT_NE(qAlpha(image.pixel(x + dx, y + dy)), 0) << x << "," << y;
          }
        }
      }
    }
    EXPECT_EQ(top, 4);
    // Both end rows count: rows 4 to 28 are 25.
    EXPECT_EQ(bottom - top + 1, 25) << "arrow height";
    EXPECT_GT(whites, 60);
  }
}

}  // namespace
}  // namespace ostrel::platform
