/*
 * Finds the changed parts of a frame region and cuts them out as smaller regions. SplitChanges
 * reduces the pixels to a coarse grid of cells, joins touching changed cells with a union-find,
 * and turns each cluster into one box. It then merges boxes pair by pair, saving the box list
 * along the way as alternative covers. SubRegion copies the pixels under one such box into a
 * region placed in the parent's coordinate space.
 */
#include "gif/partition.h"

#include <algorithm>
#include <numeric>

namespace ostrel::gif {
namespace {

// Changed pixels closer than about this many pixels end up in one cluster.
constexpr int kCell = 16;
// Also bounds the merging, which compares each pair of boxes again after every merge.
constexpr std::size_t kMaxClusters = 32;

Box Union(const Box& a, const Box& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Halves the path while walking to the root: each visited cell is re-pointed at its grandparent,
// so later look-ups are shorter.
int Find(std::vector<int>& parent, int i) {
  while (parent[static_cast<std::size_t>(i)] != i) {
    parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
    i = parent[static_cast<std::size_t>(i)];
  }
  return i;
}

}  // namespace

std::vector<std::vector<Box>> SplitChanges(const FrameRegion& region, int max_boxes) {
  std::vector<std::vector<Box>> ways;
  if (!region.has_unchanged || max_boxes < 2) return ways;
  // Rounded up so that a partial cell at the edge counts: a width of 40 gives 3 columns, the last
  // 8 pixels wide.
  const int cols = (region.width + kCell - 1) / kCell, rows = (region.height + kCell - 1) / kCell;
  // Tight box of the changed pixels in each cell (right < left: none).
  std::vector<Box> cells(static_cast<std::size_t>(cols) * rows, Box{region.width, region.height, -1, -1});
  for (int y = 0; y < region.height; ++y) {
    const Pixel* row = region.pixels.data() + static_cast<std::size_t>(y) * region.width;
    Box* cell = cells.data() + static_cast<std::size_t>(y / kCell) * cols;
    for (int x0 = 0; x0 < region.width; x0 += kCell, ++cell) {
      const int x1 = std::min(x0 + kCell, region.width);
      int first = x0;
      while (first < x1 && (row[first] & kSkipBit)) ++first;
      if (first == x1) continue;
      // The scan back needs no bounds check, because it stops at `first` at the latest.
      int last = x1 - 1;
      while (row[last] & kSkipBit) --last;
      cell->left = std::min(cell->left, first);
      cell->right = std::max(cell->right, last);
      cell->top = std::min(cell->top, y);
      // Rows are visited downwards, so the latest one is the lowest.
      cell->bottom = y;
    }
  }
  // Clusters: changed cells that touch, diagonals included.
  std::vector<int> parent(cells.size());
  std::iota(parent.begin(), parent.end(), 0);
  const auto changed = [&](int cx, int cy) {
    return cx >= 0 && cy >= 0 && cx < cols && cy < rows && cells[static_cast<std::size_t>(cy) * cols + cx].right >= 0;
  };
  for (int cy = 0; cy < rows; ++cy)
    for (int cx = 0; cx < cols; ++cx) {
      if (!changed(cx, cy)) continue;
      const int here = cy * cols + cx;
      // Four of the eight neighbours are enough: the other four were paired with this cell when
      // they were `here` themselves.
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 1}, std::pair{0, 1}, std::pair{1, 1}})
        if (changed(cx + dx, cy + dy)) parent[static_cast<std::size_t>(Find(parent, here))] = Find(parent, (cy + dy) * cols + cx + dx);
    }
  std::vector<Box> boxes;
  std::vector<int> box_of(cells.size(), -1);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].right < 0) continue;
    const int root = Find(parent, static_cast<int>(i));
    int& b = box_of[static_cast<std::size_t>(root)];
    if (b < 0) {
      b = static_cast<int>(boxes.size());
      boxes.push_back(cells[i]);
    } else {
      boxes[static_cast<std::size_t>(b)] = Union(boxes[static_cast<std::size_t>(b)], cells[i]);
    }
  }
  // Changes everywhere (scrolled text): a few boxes would not cover them.
  if (boxes.size() > kMaxClusters) return ways;
  // Merge the two boxes whose union adds the least area (overlapping ones
  // first) until few enough are left, recording each way from max_boxes down.
  const long long half = static_cast<long long>(region.width) * region.height / 2;
  while (boxes.size() >= 2) {
    if (static_cast<int>(boxes.size()) <= max_boxes) {
      long long area = 0;
      for (const Box& b : boxes) area += b.Area();
      // Overlaps count twice in the sum, so a merge can lower it and a later way may pass where
      // this one fails.
      if (area <= half) ways.push_back(boxes);
    }
    long long best = 0;
    std::size_t bi = 0, bj = 1;
    for (std::size_t i = 0; i < boxes.size(); ++i)
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        // Negative when the overlap outweighs the gap: two 10 x 10 boxes shifted by 5 columns give
        // 150 - 200 = -50.
        const long long added = Union(boxes[i], boxes[j]).Area() - boxes[i].Area() - boxes[j].Area();
        if ((i == 0 && j == 1) || added < best) {
          best = added;
          bi = i;
          bj = j;
        }
      }
    boxes[bi] = Union(boxes[bi], boxes[bj]);
    // bj is greater than bi, so the erase does not move the merged box.
    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(bj));
  }
  return ways;
}

FrameRegion SubRegion(const FrameRegion& region, const Box& box) {
  FrameRegion sub;
  // `box` must lie inside the region, since nothing is clamped. With region.left 100, a box from
  // 20 to 29 gives left 120 and width 10.
  sub.left = region.left + box.left;
  sub.top = region.top + box.top;
  sub.width = box.right - box.left + 1;
  sub.height = box.bottom - box.top + 1;
  sub.dither = region.dither;
  sub.delay_cs = region.delay_cs;
  sub.motion = region.motion;
  sub.shared = region.shared;
  sub.pixels.resize(static_cast<std::size_t>(sub.width) * sub.height);
  Pixel* out = sub.pixels.data();
  for (int y = box.top; y <= box.bottom; ++y) {
    const Pixel* row = region.pixels.data() + static_cast<std::size_t>(y) * region.width + box.left;
    for (int x = 0; x < sub.width; ++x) {
      // Worked out afresh, as a tight box may hold no unchanged pixel even though its parent does.
      sub.has_unchanged |= (row[x] & kSkipBit) != 0;
      *out++ = row[x];
    }
  }
  return sub;
}

}  // namespace ostrel::gif
