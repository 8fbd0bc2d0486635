/*
 * Exercises PlanCapture, which takes two corner points and the screen rectangle and gives a plan,
 * or nothing when no usable area exists. A plan carries the normalised area and its visible part;
 * FirstOnScreenByte turns their offset into a position in the BMP of the whole area. The tests
 * cover clipping, refused sizes and that byte position.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "platform/bmp_file.h"
#include "platform/capture_area.h"

namespace ostrel::platform {
namespace {

constexpr Rect kScreen{0, 0, 1920, 1080};

TEST(PlanCapture, NormalisesAndCutsToTheScreen) {
  struct Case {
    const char* what;
    Rect asked;
    Rect area;
    Rect on_screen;
  };
  const Case cases[] = {
      {"inside", {10, 20, 110, 70}, {10, 20, 110, 70}, {10, 20, 110, 70}},
      {"inverted", {110, 70, 10, 20}, {10, 20, 110, 70}, {10, 20, 110, 70}},
      {"over the top-left corner", {-5, -6, 5, 6}, {-5, -6, 5, 6}, {0, 0, 5, 6}},
      {"over the bottom-right corner", {1910, 1070, 1930, 1090}, {1910, 1070, 1930, 1090}, {1910, 1070, 1920, 1080}},
      {"wholly beside it", {1920, 0, 1930, 10}, {1920, 0, 1930, 10}, {}},
      {"beyond every side", {-1, -1, 1921, 1081}, {-1, -1, 1921, 1081}, kScreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<CaptureArea> plan = PlanCapture(c.asked.left, c.asked.top, c.asked.right, c.asked.bottom, kScreen);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->area, c.area);
    EXPECT_EQ(plan->on_screen, c.on_screen);
    // An empty Rect stands for no overlap, so AnyOnScreen is expected to be false just for the
    // "wholly beside it" case.
    EXPECT_EQ(plan->AnyOnScreen(), c.on_screen != Rect{});
  }
}

TEST(PlanCapture, NothingForAnEmptyOrOverlongRectangle) {
  EXPECT_FALSE(PlanCapture(5, 5, 5, 100, kScreen));
  EXPECT_FALSE(PlanCapture(5, 5, 100, 5, kScreen));
  // Each side one pixel longer than an int holds: no overflow into a small one.
  EXPECT_FALSE(PlanCapture(-1, 0, INT_MAX, 10, kScreen));
  // The height is 0 - INT_MIN = 2^31, one more than INT_MAX.
  EXPECT_FALSE(PlanCapture(0, INT_MIN, 10, 0, kScreen));
  // A width of exactly INT_MAX is still accepted, so the limit is inclusive.
  EXPECT_TRUE(PlanCapture(0, 0, INT_MAX, 1, kScreen));
}

TEST(PlanCapture, FirstOnScreenByteIsThatPixelOfTheBmp) {
  // 10 x 6 area at (-4, -2): its on-screen part starts at column 4, row 2.
  const std::optional<CaptureArea> plan = PlanCapture(-4, -2, 6, 4, kScreen);
  ASSERT_TRUE(plan.has_value());
  // Two full rows of 10 pixels plus 4 make 24 pixels, so the byte lies 96 past the header.
  EXPECT_EQ(plan->FirstOnScreenByte(), kBmpHeaderBytes + (2 * 10 + 4) * 4);
}

}  // namespace
}  // namespace ostrel::platform
