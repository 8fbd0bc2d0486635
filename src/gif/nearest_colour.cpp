#include "gif/nearest_colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ostrel::gif {

namespace {

struct NearestTables {
  std::vector<std::uint16_t> table;
  std::vector<std::int32_t> coarse_start;
  std::vector<std::uint8_t> coarse_count;
};
// Tables of finished instances, emptied again, kept for the next ones on the
// same thread: a small picture costs far less than filling them afresh.
thread_local std::vector<NearestTables> spare_nearest_tables;

constexpr std::size_t kTableCells = std::size_t{1} << 18;
constexpr std::size_t kCoarseCells = std::size_t{1} << 15;
// One past the largest R + G + B.
constexpr std::int32_t kSumLimit = 3 * 255 + 1;

}  // namespace

NearestColour::NearestColour(std::span<const Pixel> palette) {
  if (!spare_nearest_tables.empty()) {
    NearestTables& spare = spare_nearest_tables.back();
    table_.swap(spare.table);
    coarse_start_.swap(spare.coarse_start);
    coarse_count_.swap(spare.coarse_count);
    spare_nearest_tables.pop_back();
  } else {
    table_.assign(kTableCells, kUnknown);
    coarse_start_.assign(kCoarseCells, -1);
    coarse_count_.assign(kCoarseCells, 0);
  }
  count_ = std::min<std::size_t>(std::max<std::size_t>(palette.size(), 1), 256);
  const std::size_t padded = (count_ + 7) & ~std::size_t{7};
  // Padding entries sit far outside the cube so they never win.
  red_.assign(padded, 1000);
  green_.assign(padded, 1000);
  blue_.assign(padded, 1000);
  for (std::size_t i = 0; i < count_; ++i) {
    const Pixel p = i < palette.size() ? palette[i] : 0;
    red_[i] = static_cast<std::int32_t>(RedOf(p));
    green_[i] = static_cast<std::int32_t>(GreenOf(p));
    blue_[i] = static_cast<std::int32_t>(BlueOf(p));
  }
  red_f_.assign(red_.begin(), red_.end());
  green_f_.assign(green_.begin(), green_.end());
  blue_f_.assign(blue_.begin(), blue_.end());
}

NearestColour::~NearestColour() {
  if (spare_nearest_tables.size() >= 2 || table_.size() != kTableCells) return;
  if (filled_cells_.size() * 16 > kTableCells) {
    std::fill(table_.begin(), table_.end(), kUnknown);
  } else {
    for (const std::uint32_t cell : filled_cells_) table_[cell] = kUnknown;
  }
  if (built_coarse_.size() * 16 > kCoarseCells) {
    std::fill(coarse_start_.begin(), coarse_start_.end(), -1);
  } else {
    for (const std::uint32_t coarse : built_coarse_) coarse_start_[coarse] = -1;
  }
  spare_nearest_tables.push_back({std::move(table_), std::move(coarse_start_), std::move(coarse_count_)});
}

void NearestColour::Distances(float r, float g, float b, float scale, std::int32_t* out) const {
  // Every value here is an integer below 2^24, so float arithmetic is exact;
  // unlike 32-bit integer products it vectorises on any x86-64.
  const std::size_t n = red_f_.size();
  const float* rf = red_f_.data();
  const float* gf = green_f_.data();
  const float* bf = blue_f_.data();
  for (std::size_t i = 0; i < n; ++i) {
    const float dr = scale * rf[i] - r, dg = scale * gf[i] - g, db = scale * bf[i] - b;
    out[i] = static_cast<std::int32_t>(dr * dr + dg * dg + db * db);
  }
}

void NearestColour::SortBySum() {
  std::vector<std::int32_t> order(count_);
  for (std::size_t i = 0; i < count_; ++i) order[i] = static_cast<std::int32_t>(i);
  const auto sum = [&](std::int32_t i) { return red_[static_cast<std::size_t>(i)] + green_[static_cast<std::size_t>(i)] + blue_[static_cast<std::size_t>(i)]; };
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) { return sum(a) < sum(b); });
  sorted_.sum.clear();
  sorted_.red.clear();
  sorted_.green.clear();
  sorted_.blue.clear();
  sorted_.index.clear();
  sorted_.position.assign(count_, 0);
  for (std::size_t k = 0; k < count_; ++k) {
    const auto i = static_cast<std::size_t>(order[k]);
    sorted_.sum.push_back(sum(order[k]));
    sorted_.red.push_back(red_f_[i]);
    sorted_.green.push_back(green_f_[i]);
    sorted_.blue.push_back(blue_f_[i]);
    sorted_.index.push_back(order[k]);
    sorted_.position[i] = k;
  }
  sorted_.first_at_sum.assign(kSumLimit + 1, 0);
  std::size_t k = 0;
  for (std::int32_t v = 0; v <= kSumLimit; ++v) {
    while (k < count_ && sorted_.sum[k] < v) ++k;
    sorted_.first_at_sum[static_cast<std::size_t>(v)] = static_cast<std::int32_t>(k);
  }
  sorted_.last_found = 0;
}

std::uint8_t NearestColour::FindExhaustive(Pixel p) {
  if (sorted_.sum.empty()) SortBySum();
  const std::int32_t r = static_cast<std::int32_t>(RedOf(p)), g = static_cast<std::int32_t>(GreenOf(p)),
                     b = static_cast<std::int32_t>(BlueOf(p)), s = r + g + b;
  const float rf = static_cast<float>(r), gf = static_cast<float>(g), bf = static_cast<float>(b);
  // Keys (distance << 8 | index): the least is the nearest entry, and of
  // equal distances the lowest index, as in FindExact. Colours asked one
  // after another are mostly close (cells in order, a palette's colours), so
  // the last answer bounds the distance; an entry whose sum R + G + B
  // differs by ds lies at least ds² / 3 away, so only the entries in that
  // window of sums need comparing, in one loop that vectorises.
  const auto key_at = [&](std::size_t k) {
    const float dr = sorted_.red[k] - rf, dg = sorted_.green[k] - gf, db = sorted_.blue[k] - bf;
    return (static_cast<std::int32_t>(dr * dr + dg * dg + db * db) << 8) | sorted_.index[k];
  };
  std::int32_t best = key_at(sorted_.last_found);
  const std::int32_t reach = static_cast<std::int32_t>(std::sqrt(3.0 * static_cast<double>(best >> 8))) + 1;
  const auto first_at = [&](std::int32_t v) {
    return static_cast<std::size_t>(sorted_.first_at_sum[static_cast<std::size_t>(std::clamp(v, 0, kSumLimit))]);
  };
  const std::size_t lo = first_at(s - reach);
  const std::size_t hi = first_at(s + reach + 1);
  const float* red = sorted_.red.data();
  const float* green = sorted_.green.data();
  const float* blue = sorted_.blue.data();
  const std::int32_t* index = sorted_.index.data();
  for (std::size_t k = lo; k < hi; ++k) {
    const float dr = red[k] - rf, dg = green[k] - gf, db = blue[k] - bf;
    best = std::min(best, (static_cast<std::int32_t>(dr * dr + dg * dg + db * db) << 8) | index[k]);
  }
  const std::uint8_t found = static_cast<std::uint8_t>(best & 0xFF);
  sorted_.last_found = sorted_.position[found];
  return found;
}

void NearestColour::BuildCoarse(unsigned coarse) {
  // Work in half units so the cell centre (cell * 8 + 3.5) is an integer.
  const float r = static_cast<float>(((coarse >> 10) & 31) * 16 + 7);
  const float g = static_cast<float>(((coarse >> 5) & 31) * 16 + 7);
  const float b = static_cast<float>((coarse & 31) * 16 + 7);
  std::int32_t dist[256];
  Distances(r, g, b, 2.0f, dist);
  std::int32_t best = INT32_MAX;
  for (std::size_t i = 0; i < count_; ++i) best = std::min(best, dist[i]);
  // Points inside the cell lie within 3.5 * sqrt(3) < 6.1 of its centre, so
  // their nearest entry lies within sqrt(best) + 2 * 6.1 of the centre.
  const double limit = std::sqrt(static_cast<double>(best)) / 2.0 + 12.2;
  const std::int32_t limit4 = static_cast<std::int32_t>(std::ceil(4.0 * limit * limit));
  std::uint8_t list[256];
  std::size_t count = 0;
  for (std::size_t i = 0; i < count_; ++i) {  // branch-free: which entries pass is unpredictable
    list[count] = static_cast<std::uint8_t>(i);
    count += dist[i] <= limit4 ? 1 : 0;
  }
  coarse_start_[coarse] = static_cast<std::int32_t>(coarse_list_.size());
  built_coarse_.push_back(coarse);
  coarse_list_.insert(coarse_list_.end(), list, list + count);
  coarse_count_[coarse] = static_cast<std::uint8_t>(count - 1);
}

std::uint8_t NearestColour::FindExactCached(std::uint32_t key) {
  constexpr unsigned kCacheBits = 12;
  if (cache_key_.empty()) {
    cache_key_.assign(1u << kCacheBits, 0xFFFFFFFFu);
    cache_value_.assign(1u << kCacheBits, 0);
  }
  const Pixel p = key;
  const std::uint32_t slot = (key * 2654435761u) >> (32 - kCacheBits);
  if (cache_key_[slot] == key) return cache_value_[slot];
  const std::int32_t r = static_cast<std::int32_t>(RedOf(p)), g = static_cast<std::int32_t>(GreenOf(p)),
                     b = static_cast<std::int32_t>(BlueOf(p));
  const unsigned coarse = (static_cast<unsigned>(r >> 3) << 10) | (static_cast<unsigned>(g >> 3) << 5) |
                          static_cast<unsigned>(b >> 3);
  const std::uint8_t nearest = NearestInCoarse(coarse, r, g, b);
  cache_key_[slot] = key;
  cache_value_[slot] = nearest;
  return cache_value_[slot];
}

std::uint8_t NearestColour::NearestInCoarse(unsigned coarse, std::int32_t r, std::int32_t g, std::int32_t b) {
  if (coarse_start_[coarse] < 0) BuildCoarse(coarse);
  const std::uint8_t* list = coarse_list_.data() + coarse_start_[coarse];
  const int n = coarse_count_[coarse] + 1;
  std::int32_t best = INT32_MAX;
  for (int k = 0; k < n; ++k) {
    const std::size_t i = list[k];
    const std::int32_t dr = red_[i] - r, dg = green_[i] - g, db = blue_[i] - b;
    best = std::min(best, ((dr * dr + dg * dg + db * db) << 8) | static_cast<std::int32_t>(i));
  }
  return static_cast<std::uint8_t>(best & 0xFF);
}

std::uint8_t NearestColour::Fill(unsigned cell) {
  const unsigned r6 = (cell >> 12) & 63, g6 = (cell >> 6) & 63, b6 = cell & 63;
  const unsigned coarse = ((r6 >> 1) << 10) | ((g6 >> 1) << 5) | (b6 >> 1);
  const std::int32_t r = static_cast<std::int32_t>(r6 * 4 + 2);
  const std::int32_t g = static_cast<std::int32_t>(g6 * 4 + 2);
  const std::int32_t b = static_cast<std::int32_t>(b6 * 4 + 2);
  const std::uint8_t index = NearestInCoarse(coarse, r, g, b);
  table_[cell] = index;
  filled_cells_.push_back(cell);
  return index;
}

}  // namespace ostrel::gif
