// Splitting a frame's changed area into a few separate boxes.
#pragma once

#include <vector>

#include "gif/frame_coder.h"

namespace ostrel::gif {

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
  long long Area() const { return static_cast<long long>(right - left + 1) * (bottom - top + 1); }
};

// Changes far apart on the screen (two spinners, a blinking caret and a
// progress bar) make one bounding box that is almost all unchanged pixels,
// and LZW pays for every one of them. Groups the changed pixels of `region`
// (those without kSkipBit) into clusters and returns ways to cover them with
// 2..max_boxes boxes in region coordinates, fewest boxes last, keeping only
// those that cover at most half of the region. Empty when the changes form
// one cluster.
std::vector<std::vector<Box>> SplitChanges(const FrameRegion& region, int max_boxes);

// The part of `region` inside `box`, as a region of its own.
FrameRegion SubRegion(const FrameRegion& region, const Box& box);

}  // namespace ostrel::gif
