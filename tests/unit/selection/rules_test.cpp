// The rules of the area selection: the dragged rectangle, where the toolbar
// goes, the veil drawn without a compositor, the screenshot format.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bmp_file.h"
#include "platform/transcode.h"
#include "selection/selection_rules.h"

namespace ostrel::selection {
namespace {

// The left and top edges are the smaller coordinates of the two points, the right and bottom the
// larger. A click is not widened, so callers can get a rectangle with no area.
TEST(NormalizedRect, AnyDragDirectionGivesTheSameEdges) {
  struct Case {
    const char* what;
    app::ScreenPoint start, end;
    app::ScreenRect rect;
  };
  const std::vector<Case> cases = {
      {"top-left to bottom-right", {10, 20}, {110, 220}, {10, 20, 110, 220}},
      {"bottom-right to top-left", {110, 220}, {10, 20}, {10, 20, 110, 220}},
      {"bottom-left to top-right", {10, 220}, {110, 20}, {10, 20, 110, 220}},
      {"top-right to bottom-left", {110, 20}, {10, 220}, {10, 20, 110, 220}},
      {"a click: empty", {50, 60}, {50, 60}, {50, 60, 50, 60}},
      {"horizontal only: zero height", {300, 40}, {100, 40}, {100, 40, 300, 40}},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizedRect(c.start, c.end), c.rect) << c.what;
}

// The expected values imply a toolbar of 188 x 32. 836 + 188 = 1024 still fits, while 837 + 188 =
// 1025 does not, so x becomes 837 - 188 = 649. Each axis is decided by itself.
TEST(ToolbarPosition, AtTheMouseUnlessItWouldRunPastTheScreen) {
  constexpr platform::Size kScreen{1024, 768};
  struct Case {
    platform::Point mouse, toolbar;
  };
  const std::vector<Case> cases = {
      {{100, 100}, {100, 100}},
      {{836, 736}, {836, 736}},  // flush with the right and bottom edges
      {{837, 737}, {649, 705}},  // one pixel more: left of and above the mouse
      {{837, 100}, {649, 100}},
      {{100, 737}, {100, 705}},
      {{1023, 767}, {835, 735}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToolbarPosition(c.mouse, kScreen), c.toolbar) << c.mouse.x << "," << c.mouse.y;
  }
}

TEST(UnderBlackVeil, ScalesEveryChannelAndLeavesOtherFilesAlone) {
  platform::ImageBytes bmp = platform::MakeBlackBmp32(2, 1);
  // Two pixels of four bytes each, which fill the 2 x 1 image exactly.
  const std::uint8_t pixels[] = {255, 128, 0, 0, 255, 255, 255, 0};  // blue, green, red, unused
  std::copy(std::begin(pixels), std::end(pixels), bmp.begin() + platform::kBmpHeaderBytes);
  const platform::ImageBytes veiled = UnderBlackVeil(bmp, kVeilAlpha);
  // Stops the test here on a mismatch, since the iterators below rely on the veiled image having a
  // full header and as many bytes.
  ASSERT_EQ(veiled.size(), bmp.size());
  EXPECT_TRUE(std::equal(bmp.begin(), bmp.begin() + platform::kBmpHeaderBytes, veiled.begin()));
  // Held as int so that a failure prints numbers, not characters. The expected 88 shows that 87.8
  // is rounded, not cut off.
  const std::vector<int> got(veiled.begin() + platform::kBmpHeaderBytes, veiled.end());
  // 255 * 175 / 255 = 175; 128 * 175 / 255 = 87.8.
  EXPECT_EQ(got, (std::vector<int>{175, 88, 0, 0, 175, 175, 175, 0}));
  // With alpha 0 nothing is darkened, so the bytes come back identical.
  EXPECT_EQ(UnderBlackVeil(bmp, 0), bmp);

  // Bytes that are not one of our BMPs come back untouched.
  const platform::ImageBytes not_ours = {'G', 'I', 'F', '8', '9', 'a'};
  EXPECT_EQ(UnderBlackVeil(not_ours, kVeilAlpha), not_ours);
}

// The buttons are tried in the order BMP, JPEG, GIF, so all three selected still gives BMP.
TEST(ChooseScreenshotFormat, FirstSelectedButtonWins) {
  struct Case {
    bool bmp, jpeg, gif;
    // 0 goes with BMP and is not a code that TranscodeImage accepts.
    int code;
    const char* extension;
  };
  const std::vector<Case> cases = {
      {true, false, false, 0, "bmp"},
      {false, true, false, platform::kJpeg, "jpg"},
      {false, false, true, platform::kGif, "gif"},
      {true, true, true, 0, "bmp"},
      {false, false, false, 0, nullptr},  // none: BMP, extension left as it was
  };
  for (const Case& c : cases) {
    const ScreenshotFormat format = ChooseScreenshotFormat(c.bmp, c.jpeg, c.gif);
    EXPECT_EQ(format.transcode_code, c.code);
    // EXPECT_STREQ compares the text, where EXPECT_EQ would compare addresses. The case without an
    // extension needs a real null pointer.
    if (c.extension) {
      EXPECT_STREQ(format.default_extension, c.extension);
    } else {
      EXPECT_EQ(format.default_extension, nullptr);
    }
  }
}

}  // namespace
}  // namespace ostrel::selection
