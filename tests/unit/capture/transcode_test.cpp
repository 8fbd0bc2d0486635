/*
 * Runs TranscodeImage from a captured-style BMP to each format code and checks the result by its
 * leading bytes and by decoding it again. Qt reads all formats back, and giflib gives a second
 * opinion on the GIF. Further tests feed the outputs back as inputs and pin down the contract for
 * the output buffer: replaced as a whole on success (1), untouched on failure (0).
 */
#include <gtest/gtest.h>

#include <QImage>

#include <string_view>

#include "platform/transcode.h"
#include "unit/capture/test_images.h"

namespace ostrel::platform {
namespace {

// The length is compared first, so a short file is never read past its end. The cast matters where
// char is signed: '\xFF' would otherwise be -1 and not equal the byte 255.
bool StartsWith(const ImageBytes& bytes, std::string_view magic) {
  return bytes.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin(),
                    [](char m, std::uint8_t b) { return std::uint8_t(m) == b; });
}

// The mask drops the alpha byte, which Picture does not hold. An undecodable file gives a 0 x 0
// picture, so the callers' size checks fail.
testing::Picture ReadWithToolkit(const ImageBytes& file) {
  const QImage image = QImage::fromData(file.data(), int(file.size())).convertToFormat(QImage::Format_RGB32);
  testing::Picture picture{image.width(), image.height(), {}};
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) picture.rgb.push_back(image.pixel(x, y) & 0xFFFFFF);
  }
  return picture;
}

class TranscodeImageTest : public ::testing::Test {
 protected:
  // Must stay declared before bmp_, which is initialised from it.
  const testing::Picture picture_ = testing::FewColourPicture(37, 21);
  const ImageBytes bmp_ = testing::ToBmp(picture_);
};

TEST_F(TranscodeImageTest, EachCodeGivesItsFormat) {
  const struct {
    int code;
    // The TIFF entries pass a length of 4 because they contain a zero byte, where a plain literal
    // would be cut off.
    std::string_view magic;
    std::string_view also;  // the other TIFF byte order
    bool lossless;
  } cases[] = {
      {kBmp, "BM", "", true},
      {kJpeg, "\xFF\xD8", "", false},
      {kGif, "GIF", "", true},
      {kTiff, std::string_view("II*\0", 4), std::string_view("MM\0*", 4), true},
      {kPng, "\x89PNG\r\n\x1A\n", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ImageBytes output;
    ASSERT_EQ(TranscodeImage(bmp_, c.code, output), 1);
    // An empty prefix matches every file, so the alternative counts only when there is one.
    EXPECT_TRUE(StartsWith(output, c.magic) || (!c.also.empty() && StartsWith(output, c.also)));
    const testing::Picture back = ReadWithToolkit(output);
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 21);
    if (c.lossless) {
      EXPECT_EQ(back, picture_);
    }
  }
}

TEST_F(TranscodeImageTest, GifDecodesWithGiflibToTheSamePixels) {
  ImageBytes gif;
  ASSERT_EQ(TranscodeImage(bmp_, kGif, gif), 1);
  const std::optional<testing::Picture> back = testing::DecodeGifWithGiflib(gif);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, picture_);
}

TEST_F(TranscodeImageTest, ReadsEveryFormatItWrites) {
  for (int from : {kBmp, kJpeg, kGif, kTiff, kPng}) {
    ImageBytes file;
    ASSERT_EQ(TranscodeImage(bmp_, from, file), 1) << from;
    ImageBytes bmp;
    // The call names just the target format, so the source format has to be recognised from the
    // bytes.
    ASSERT_EQ(TranscodeImage(file, kBmp, bmp), 1) << from;
    EXPECT_TRUE(StartsWith(bmp, "BM")) << from;
  }
}

TEST_F(TranscodeImageTest, ResultReplacesTheOutputEntirely) {
  ImageBytes fresh;
  ASSERT_EQ(TranscodeImage(bmp_, kPng, fresh), 1);
  // Longer than the result and filled with another value, so a leftover tail or appended data
  // would show. The comparison also needs equal input to encode to equal bytes.
  ImageBytes output(fresh.size() * 3, 0xEE);
  ASSERT_EQ(TranscodeImage(bmp_, kPng, output), 1);
  EXPECT_EQ(output, fresh);
}

TEST_F(TranscodeImageTest, FailuresReturnZeroAndLeaveTheOutput) {
  const ImageBytes before{1, 2, 3, 4, 5};
  const ImageBytes empty;
  const ImageBytes garbage(500, 0x42);
  // Keeps the BM signature but ends before a 14-byte file header and a 40-byte info header are
  // complete.
  ImageBytes truncated(bmp_.begin(), bmp_.begin() + 40);
  const struct {
    const char* name;
    const ImageBytes& input;
    int code;
  } cases[] = {
      {"empty input", empty, kJpeg},       {"code 0", bmp_, 0},
      {"code 6", bmp_, 6},              {"negative code", bmp_, -1},
      {"garbage", garbage, kJpeg},      {"garbage to gif", garbage, kGif},
      {"truncated bmp", truncated, kPng},
  };
  for (const auto& c : cases) {
    // Starts afresh for each case, so one case's damage cannot hide in the next.
    ImageBytes output = before;
    EXPECT_EQ(TranscodeImage(c.input, c.code, output), 0) << c.name;
    EXPECT_EQ(output, before) << c.name;
  }
}

}  // namespace
}  // namespace ostrel::platform
