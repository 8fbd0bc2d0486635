#include <gtest/gtest.h>

#include "platform/layered.h"

namespace ostrel::platform {
namespace {

struct LayeredCase {
  const char* name;
  std::uint32_t previous_style;
  int alpha;
  std::uint32_t colour_key;
  bool click_through;
  LayeredStyle expected;
};

constexpr std::uint32_t kOtherStyles = 0x00000008 | 0x00000100;  // e.g. topmost, window edge
constexpr std::uint32_t kLayered = kExStyleLayered;
constexpr std::uint32_t kClickThrough = kExStyleLayered | kExStyleTransparent;

const LayeredCase kCases[] = {
    // The program's own windows.
    {"selection layer: white key at 80", kOtherStyles, 80, 0xFFFFFF, false,
     {kLayered, 0xFFFFFF, 80, kLayeredColourKey | kLayeredAlpha}},
    {"marker host: invisible and click-through", kOtherStyles, 0, 0, true,
     {kOtherStyles | kClickThrough, 0, 0, kLayeredAlpha}},
    {"corner marker: 150", kOtherStyles, 150, 0, false, {kLayered, 0, 150, kLayeredAlpha}},
    // Only the low byte of alpha counts.
    {"alpha 256 is 0", 0, 256, 0, false, {kLayered, 0, 0, kLayeredAlpha}},
    {"alpha 0x1FF is 255", 0, 0x1FF, 0, false, {kLayered, 0, 255, kLayeredAlpha}},
    {"alpha -1 is 255", 0, -1, 0, false, {kLayered, 0, 255, kLayeredAlpha}},
    // A keyed window with alpha 0 keeps its other pixels opaque.
    {"key with alpha 0", 0, 0, 0x00FF00, false, {kLayered, 0x00FF00, 0, kLayeredColourKey}},
    {"key with alpha 512", 0, 512, 0x00FF00, false, {kLayered, 0x00FF00, 0, kLayeredColourKey}},
    // Black is the value that means "no key".
    {"black key means none", 0, 200, 0, false, {kLayered, 0, 200, kLayeredAlpha}},
    // Click-through keeps earlier styles; without it they are dropped.
    {"click-through keeps styles", kOtherStyles | kExStyleTransparent, 40, 0xFF, true,
     {kOtherStyles | kClickThrough, 0xFF, 40, kLayeredColourKey | kLayeredAlpha}},
    {"no click-through drops styles", kOtherStyles | kClickThrough, 40, 0, false,
     {kLayered, 0, 40, kLayeredAlpha}},
};

TEST(LayeredStyle, FollowsTheLayeredWindowRules) {
  for (const LayeredCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const LayeredStyle style =
        ComputeLayeredStyle(c.previous_style, c.alpha, c.colour_key, c.click_through);
    EXPECT_EQ(style.extended_style, c.expected.extended_style);
    EXPECT_EQ(style.colour_key, c.expected.colour_key);
    EXPECT_EQ(style.alpha, c.expected.alpha);
    EXPECT_EQ(style.flags, c.expected.flags);
  }
}

}  // namespace
}  // namespace ostrel::platform
