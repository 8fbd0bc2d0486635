// Which ways of covering a frame's changes with a few boxes are offered.
#include <gtest/gtest.h>

#include "gif/partition.h"

namespace ostrel::gif {
namespace {

// A 200 x 100 region, all unchanged but for the given pixel rectangles.
FrameRegion WithChanges(const std::vector<Box>& changes) {
  FrameRegion r;
  r.width = 200;
  r.height = 100;
  r.has_unchanged = true;
  r.pixels.assign(200 * 100, kSkipBit);
  for (const Box& b : changes)
    for (int y = b.top; y <= b.bottom; ++y)
      for (int x = b.left; x <= b.right; ++x) r.pixels[static_cast<std::size_t>(y) * 200 + x] = 0x123456;
  return r;
}

bool Same(const Box& a, const Box& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(SplitChanges, OffersTightBoxesOfFarApartClustersOnly) {
  const Box corner{0, 0, 9, 4}, far{190, 90, 199, 99}, middle{100, 50, 101, 51}, near_corner{12, 6, 14, 8};
  struct Case {
    const char* name;
    std::vector<Box> changes;
    std::size_t ways;  // 2..3 boxes, when covering at most half of the region
  };
  const std::vector<Case> cases = {
      {"one cluster", {corner, near_corner}, 0},
      {"two far apart", {corner, far}, 1},
      {"three far apart", {corner, far, middle}, 2},
      {"most of the region", {{0, 0, 120, 99}, far}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ways = SplitChanges(WithChanges(c.changes), 3);
    ASSERT_EQ(ways.size(), c.ways);
    if (c.ways == 0) continue;
    // The first way has one tight box per change.
    ASSERT_EQ(ways[0].size(), c.changes.size());
    for (const Box& change : c.changes) {
      EXPECT_TRUE(std::any_of(ways[0].begin(), ways[0].end(), [&](const Box& b) { return Same(b, change); }));
    }
  }
  // Changes everywhere are not split at all.
  std::vector<Box> scattered;
  for (int y = 0; y < 100; y += 20)
    for (int x = 0; x < 200; x += 20) scattered.push_back({x, y, x, y});
  EXPECT_TRUE(SplitChanges(WithChanges(scattered), 3).empty());
}

}  // namespace
}  // namespace ostrel::gif
