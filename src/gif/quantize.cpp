#include "gif/quantize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ostrel::gif {

// ---- exact palettes --------------------------------------------------------

bool CollectExactPalette(std::span<const Pixel> pixels, int limit, std::vector<Pixel>& palette,
                         bool include_skipped) {
  palette.clear();
  constexpr unsigned kBits = 10;
  constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::uint32_t table[1u << kBits];
  std::memset(table, 0xFF, sizeof(table));
  Pixel last = kEmpty;
  for (const Pixel raw : pixels) {
    if ((raw & kSkipBit) && !include_skipped) continue;
    const Pixel p = raw & 0xFFFFFF;
    if (p == last) continue;
    last = p;
    std::uint32_t slot = (p * 2654435761u) >> (32 - kBits);
    while (table[slot] != kEmpty && table[slot] != p) slot = (slot + 1) & ((1u << kBits) - 1);
    if (table[slot] == p) continue;
    if (static_cast<int>(palette.size()) >= limit) return false;
    table[slot] = p;
    palette.push_back(p);
  }
  return true;
}

bool CountColours(std::span<const Pixel> pixels, std::vector<ColourCount>& out) {
  constexpr unsigned kBits = 14;
  constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  thread_local std::vector<std::uint32_t> keys(1u << kBits, kEmpty);
  thread_local std::vector<std::uint32_t> counts(1u << kBits, 0);
  thread_local std::vector<std::uint32_t> used;  // slots to empty again
  out.clear();
  used.clear();
  bool fits = true;
  Pixel last = kEmpty;
  std::uint32_t last_slot = 0;
  for (const Pixel raw : pixels) {
    if (raw & kSkipBit) continue;
    const Pixel p = raw & 0xFFFFFF;
    if (p == last) {
      ++counts[last_slot];
      continue;
    }
    std::uint32_t slot = (p * 2654435761u) >> (32 - kBits);
    while (keys[slot] != kEmpty && keys[slot] != p) slot = (slot + 1) & ((1u << kBits) - 1);
    if (keys[slot] == kEmpty) {
      if (used.size() >= kMaxCountedColours) {
        fits = false;
        break;
      }
      keys[slot] = p;
      used.push_back(slot);
    }
    ++counts[slot];
    last = p;
    last_slot = slot;
  }
  if (fits) out.reserve(used.size());
  for (const std::uint32_t slot : used) {
    if (fits) out.push_back({keys[slot], counts[slot]});
    keys[slot] = kEmpty;
    counts[slot] = 0;
  }
  return fits;
}

std::vector<Pixel> FrequentColours(std::span<const ColourCount> colours, int max_colours, std::uint32_t min_count) {
  std::vector<std::pair<std::uint32_t, Pixel>> by_count;
  by_count.reserve(colours.size());
  std::uint64_t total = 0;
  for (const ColourCount& c : colours) {
    total += c.count;
    if (c.count >= min_count) by_count.emplace_back(c.count, c.colour);
  }
  const std::size_t keep = std::min(by_count.size(), static_cast<std::size_t>(std::max(max_colours, 0)));
  std::partial_sort(by_count.begin(), by_count.begin() + static_cast<std::ptrdiff_t>(keep), by_count.end(),
                    [](const auto& a, const auto& b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
  std::vector<Pixel> out;
  std::uint64_t covered = 0;
  for (std::size_t i = 0; i < keep; ++i) {
    out.push_back(by_count[i].second);
    covered += by_count[i].first;
  }
  if (covered * 2 < total) return {};
  return out;
}

ExactIndex::ExactIndex(std::span<const Pixel> palette)
    : keys_(1u << kBits, 0xFFFFFFFFu), values_(1u << kBits, 0) {
  for (std::size_t i = 0; i < palette.size() && i < 256; ++i) {
    const Pixel p = palette[i] & 0xFFFFFF;
    std::uint32_t slot = (p * 2654435761u) >> (32 - kBits);
    while (keys_[slot] != 0xFFFFFFFFu && keys_[slot] != p) slot = (slot + 1) & ((1u << kBits) - 1);
    if (keys_[slot] == p) continue;
    keys_[slot] = p;
    values_[slot] = static_cast<std::uint8_t>(i);
  }
}

int ExactIndex::Lookup(Pixel p) const {
  std::uint32_t slot = (p * 2654435761u) >> (32 - kBits);
  while (keys_[slot] != 0xFFFFFFFFu) {
    if (keys_[slot] == p) return values_[slot];
    slot = (slot + 1) & ((1u << kBits) - 1);
  }
  return -1;
}

// ---- Wu's quantiser ----------------------------------------------------------

namespace {

constexpr int kSide = CellMap::kSide;
constexpr int kCells = kSide * kSide * kSide;

inline int At(int r, int g, int b) { return CellMap::At(r, g, b); }

// The mean colour of a k-means cluster from its sums {count, red, green, blue}.
Pixel MeanColour(const double* sum) {
  const double n = sum[0];
  return MakePixel(static_cast<unsigned>(std::lround(sum[1] / n)), static_cast<unsigned>(std::lround(sum[2] / n)),
                   static_cast<unsigned>(std::lround(sum[3] / n)));
}

struct Moments {
  std::vector<std::int64_t> wt, mr, mg, mb;
  std::vector<double> m2;
  Moments() : wt(kCells), mr(kCells), mg(kCells), mb(kCells), m2(kCells) {}
};

struct Box {
  int r0, r1, g0, g1, b0, b1;  // exclusive lower, inclusive upper bounds
  int volume() const { return (r1 - r0) * (g1 - g0) * (b1 - b0); }
};

enum Axis { kRed, kGreen, kBlue };

template <typename T>
T Vol(const Box& c, const std::vector<T>& m) {
  return m[At(c.r1, c.g1, c.b1)] - m[At(c.r1, c.g1, c.b0)] - m[At(c.r1, c.g0, c.b1)] + m[At(c.r1, c.g0, c.b0)] -
         m[At(c.r0, c.g1, c.b1)] + m[At(c.r0, c.g1, c.b0)] + m[At(c.r0, c.g0, c.b1)] - m[At(c.r0, c.g0, c.b0)];
}

template <typename T>
T Bottom(const Box& c, Axis dir, const std::vector<T>& m) {
  switch (dir) {
    case kRed:
      return -m[At(c.r0, c.g1, c.b1)] + m[At(c.r0, c.g1, c.b0)] + m[At(c.r0, c.g0, c.b1)] - m[At(c.r0, c.g0, c.b0)];
    case kGreen:
      return -m[At(c.r1, c.g0, c.b1)] + m[At(c.r1, c.g0, c.b0)] + m[At(c.r0, c.g0, c.b1)] - m[At(c.r0, c.g0, c.b0)];
    default:
      return -m[At(c.r1, c.g1, c.b0)] + m[At(c.r1, c.g0, c.b0)] + m[At(c.r0, c.g1, c.b0)] - m[At(c.r0, c.g0, c.b0)];
  }
}

template <typename T>
T Top(const Box& c, Axis dir, int pos, const std::vector<T>& m) {
  switch (dir) {
    case kRed:
      return m[At(pos, c.g1, c.b1)] - m[At(pos, c.g1, c.b0)] - m[At(pos, c.g0, c.b1)] + m[At(pos, c.g0, c.b0)];
    case kGreen:
      return m[At(c.r1, pos, c.b1)] - m[At(c.r1, pos, c.b0)] - m[At(c.r0, pos, c.b1)] + m[At(c.r0, pos, c.b0)];
    default:
      return m[At(c.r1, c.g1, pos)] - m[At(c.r1, c.g0, pos)] - m[At(c.r0, c.g1, pos)] + m[At(c.r0, c.g0, pos)];
  }
}

double Variance(const Box& c, const Moments& m) {
  const double dr = static_cast<double>(Vol(c, m.mr));
  const double dg = static_cast<double>(Vol(c, m.mg));
  const double db = static_cast<double>(Vol(c, m.mb));
  const double w = static_cast<double>(Vol(c, m.wt));
  if (w <= 0) return 0;
  return Vol(c, m.m2) - (dr * dr + dg * dg + db * db) / w;
}

double Maximize(const Box& c, Axis dir, int first, int last, int& cut, const Moments& m, double whole_r,
                double whole_g, double whole_b, double whole_w) {
  const double base_r = static_cast<double>(Bottom(c, dir, m.mr));
  const double base_g = static_cast<double>(Bottom(c, dir, m.mg));
  const double base_b = static_cast<double>(Bottom(c, dir, m.mb));
  const double base_w = static_cast<double>(Bottom(c, dir, m.wt));
  double best = 0;
  cut = -1;
  for (int i = first; i < last; ++i) {
    double half_r = base_r + static_cast<double>(Top(c, dir, i, m.mr));
    double half_g = base_g + static_cast<double>(Top(c, dir, i, m.mg));
    double half_b = base_b + static_cast<double>(Top(c, dir, i, m.mb));
    double half_w = base_w + static_cast<double>(Top(c, dir, i, m.wt));
    if (half_w <= 0) continue;
    double score = (half_r * half_r + half_g * half_g + half_b * half_b) / half_w;
    half_r = whole_r - half_r;
    half_g = whole_g - half_g;
    half_b = whole_b - half_b;
    half_w = whole_w - half_w;
    if (half_w <= 0) continue;
    score += (half_r * half_r + half_g * half_g + half_b * half_b) / half_w;
    if (score > best) {
      best = score;
      cut = i;
    }
  }
  return best;
}

bool Cut(Box& a, Box& b, const Moments& m) {
  const double wr = static_cast<double>(Vol(a, m.mr));
  const double wg = static_cast<double>(Vol(a, m.mg));
  const double wb = static_cast<double>(Vol(a, m.mb));
  const double ww = static_cast<double>(Vol(a, m.wt));
  int cut_r, cut_g, cut_b;
  const double max_r = Maximize(a, kRed, a.r0 + 1, a.r1, cut_r, m, wr, wg, wb, ww);
  const double max_g = Maximize(a, kGreen, a.g0 + 1, a.g1, cut_g, m, wr, wg, wb, ww);
  const double max_b = Maximize(a, kBlue, a.b0 + 1, a.b1, cut_b, m, wr, wg, wb, ww);
  Axis dir;
  if (max_r >= max_g && max_r >= max_b) {
    dir = kRed;
    if (cut_r < 0) return false;
  } else if (max_g >= max_r && max_g >= max_b) {
    dir = kGreen;
  } else {
    dir = kBlue;
  }
  b.r1 = a.r1;
  b.g1 = a.g1;
  b.b1 = a.b1;
  switch (dir) {
    case kRed:
      b.r0 = a.r1 = cut_r;
      b.g0 = a.g0;
      b.b0 = a.b0;
      break;
    case kGreen:
      if (cut_g < 0) return false;
      b.g0 = a.g1 = cut_g;
      b.r0 = a.r0;
      b.b0 = a.b0;
      break;
    case kBlue:
      if (cut_b < 0) return false;
      b.b0 = a.b1 = cut_b;
      b.r0 = a.r0;
      b.g0 = a.g0;
      break;
  }
  return true;
}

}  // namespace

std::vector<Pixel> QuantizeColours(std::span<const Pixel> pixels, int max_colours, double enough_error,
                                   int kmeans_passes, CellMap* cell_map) {
  max_colours = std::clamp(max_colours, 1, 256);
  thread_local Moments m;
  std::fill(m.wt.begin(), m.wt.end(), 0);
  std::fill(m.mr.begin(), m.mr.end(), 0);
  std::fill(m.mg.begin(), m.mg.end(), 0);
  std::fill(m.mb.begin(), m.mb.end(), 0);
  std::fill(m.m2.begin(), m.m2.end(), 0.0);

  // Histogram on 5 bits per channel with exact first and second moments.
  thread_local std::vector<std::int64_t> sq(kCells);
  std::fill(sq.begin(), sq.end(), 0);
  for (const Pixel p : pixels) {
    if (p & kSkipBit) continue;
    const int r = static_cast<int>(RedOf(p)), g = static_cast<int>(GreenOf(p)), b = static_cast<int>(BlueOf(p));
    const int idx = At((r >> 3) + 1, (g >> 3) + 1, (b >> 3) + 1);
    m.wt[idx] += 1;
    m.mr[idx] += r;
    m.mg[idx] += g;
    m.mb[idx] += b;
    sq[idx] += r * r + g * g + b * b;
  }
  // Remember the occupied cells (their means feed the k-means passes).
  struct Occupied {
    double count, r, g, b;
    int cell;
    Pixel mean;  // r, g, b rounded
  };
  std::vector<Occupied> occupied;
  for (int i = 0; i < kCells; ++i) {
    m.m2[i] = static_cast<double>(sq[i]);
    if (m.wt[i] > 0) {
      const double n = static_cast<double>(m.wt[i]);
      const double r = m.mr[i] / n, g = m.mg[i] / n, b = m.mb[i] / n;
      occupied.push_back({n, r, g, b, i,
                          MakePixel(static_cast<unsigned>(std::lround(r)), static_cast<unsigned>(std::lround(g)),
                                    static_cast<unsigned>(std::lround(b)))});
    }
  }
  if (occupied.empty()) return {0};

  // Cumulative moments.
  for (int r = 1; r < kSide; ++r) {
    std::int64_t area_w[kSide] = {}, area_r[kSide] = {}, area_g[kSide] = {}, area_b[kSide] = {};
    double area2[kSide] = {};
    for (int g = 1; g < kSide; ++g) {
      std::int64_t line_w = 0, line_r = 0, line_g = 0, line_b = 0;
      double line2 = 0;
      for (int b = 1; b < kSide; ++b) {
        const int i = At(r, g, b);
        line_w += m.wt[i];
        line_r += m.mr[i];
        line_g += m.mg[i];
        line_b += m.mb[i];
        line2 += m.m2[i];
        area_w[b] += line_w;
        area_r[b] += line_r;
        area_g[b] += line_g;
        area_b[b] += line_b;
        area2[b] += line2;
        const int prev = At(r - 1, g, b);
        m.wt[i] = m.wt[prev] + area_w[b];
        m.mr[i] = m.mr[prev] + area_r[b];
        m.mg[i] = m.mg[prev] + area_g[b];
        m.mb[i] = m.mb[prev] + area_b[b];
        m.m2[i] = m.m2[prev] + area2[b];
      }
    }
  }

  std::vector<Box> boxes(static_cast<std::size_t>(max_colours));
  std::vector<double> vv(static_cast<std::size_t>(max_colours), 0.0);
  boxes[0] = {0, 32, 0, 32, 0, 32};
  std::vector<double> error(static_cast<std::size_t>(max_colours), 0.0);
  error[0] = Variance(boxes[0], m);
  double total_error = error[0];
  const double enough_total = enough_error * static_cast<double>(Vol(boxes[0], m.wt));
  int count = 1;
  int next = 0;
  for (int i = 1; i < max_colours; ++i) {
    if (total_error <= enough_total) break;
    if (Cut(boxes[next], boxes[i], m)) {
      total_error -= error[next];
      error[next] = Variance(boxes[next], m);
      error[i] = Variance(boxes[i], m);
      total_error += error[next] + error[i];
      vv[next] = boxes[next].volume() > 1 ? error[next] : 0.0;
      vv[i] = boxes[i].volume() > 1 ? error[i] : 0.0;
      count = i + 1;
    } else {
      vv[next] = 0.0;
      --i;
    }
    next = 0;
    double best = vv[0];
    for (int k = 1; k <= i; ++k) {
      if (vv[k] > best) {
        best = vv[k];
        next = k;
      }
    }
    if (best <= 0.0) break;
  }

  std::vector<Pixel> palette;
  palette.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double w = static_cast<double>(Vol(boxes[i], m.wt));
    if (w <= 0) continue;
    const auto ch = [&](const std::vector<std::int64_t>& mm) {
      return static_cast<unsigned>(std::lround(std::clamp(static_cast<double>(Vol(boxes[i], mm)) / w, 0.0, 255.0)));
    };
    palette.push_back(MakePixel(ch(m.mr), ch(m.mg), ch(m.mb)));
  }
  if (palette.empty()) palette.push_back(0);

  // K-means passes over the occupied cells' mean colours. A cell map keeps
  // the last pass's choices: the entries then move to the means of their
  // cells, which only lowers the error of those choices.
  const std::size_t k = palette.size();
  std::vector<double> sum(k * 4);
  if (cell_map != nullptr) cell_map->Reset();
  for (int pass = 0; pass < kmeans_passes && k > 1; ++pass) {
    std::fill(sum.begin(), sum.end(), 0.0);
    NearestColour nearest(palette);
    const bool last = pass + 1 == kmeans_passes;
    for (const Occupied& o : occupied) {
      const std::uint8_t j = nearest.FindExhaustive(o.mean);
      if (last && cell_map != nullptr) cell_map->Set(o.cell, j);
      sum[j * 4] += o.count;
      sum[j * 4 + 1] += o.r * o.count;
      sum[j * 4 + 2] += o.g * o.count;
      sum[j * 4 + 3] += o.b * o.count;
    }
    for (std::size_t j = 0; j < k; ++j) {
      if (sum[j * 4] > 0) palette[j] = MeanColour(&sum[j * 4]);
    }
  }
  if (cell_map != nullptr && (kmeans_passes < 1 || k == 1)) {
    NearestColour nearest(palette);
    for (const Occupied& o : occupied) {
      cell_map->Set(o.cell, nearest.FindExhaustive(o.mean));
    }
  }
  return palette;
}

void RefineOnColours(std::span<const ColourCount> colours, int max_colours, double min_gain,
                     std::vector<Pixel>& palette) {
  max_colours = std::clamp(max_colours, 1, 256);
  if (colours.empty()) {
    if (palette.empty()) palette.push_back(0);
    return;
  }
  if (palette.empty()) {
    const auto top = std::max_element(colours.begin(), colours.end(),
                                      [](const ColourCount& a, const ColourCount& b) { return a.count < b.count; });
    palette.push_back(top->colour & 0xFFFFFF);
  }
  std::vector<std::uint8_t> entry(colours.size());
  std::vector<std::uint32_t> dist(colours.size());
  const auto assign_all = [&] {
    NearestColour nearest(palette);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      entry[i] = nearest.FindExhaustive(colours[i].colour);
      dist[i] = SquaredDistance(colours[i].colour, palette[entry[i]]);
    }
  };
  assign_all();

  // Entries for the colours that cost most, while one saves at least
  // `min_gain`.
  while (static_cast<int>(palette.size()) < max_colours) {
    std::size_t worst = 0;
    std::uint64_t worst_error = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const std::uint64_t e = std::uint64_t{dist[i]} * colours[i].count;
      if (e > worst_error) {
        worst_error = e;
        worst = i;
      }
    }
    if (worst_error == 0 || static_cast<double>(worst_error) < min_gain) break;
    const Pixel added = colours[worst].colour & 0xFFFFFF;
    const auto j = static_cast<std::uint8_t>(palette.size());
    palette.push_back(added);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const std::uint32_t d = SquaredDistance(colours[i].colour, added);
      if (d < dist[i]) {
        dist[i] = d;
        entry[i] = j;
      }
    }
  }

  // One k-means pass. An entry whose colours are mostly one colour becomes
  // that colour: flat areas stay exact, and later frames find it again.
  const std::size_t k = palette.size();
  std::vector<double> sum(k * 4, 0.0);
  std::vector<std::uint32_t> top_count(k, 0);
  std::vector<Pixel> top(k, 0);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const double n = colours[i].count;
    double* s = &sum[entry[i] * 4u];
    s[0] += n;
    s[1] += n * RedOf(colours[i].colour);
    s[2] += n * GreenOf(colours[i].colour);
    s[3] += n * BlueOf(colours[i].colour);
    if (colours[i].count > top_count[entry[i]]) {
      top_count[entry[i]] = colours[i].count;
      top[entry[i]] = colours[i].colour & 0xFFFFFF;
    }
  }
  for (std::size_t j = 0; j < k; ++j) {
    const double n = sum[j * 4];
    if (n <= 0) continue;
    palette[j] = 2.0 * top_count[j] >= n ? top[j] : MeanColour(&sum[j * 4]);
  }
}

// ---- nearest colour ----------------------------------------------------------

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

std::uint8_t NearestColour::FindExhaustive(Pixel p) const {
  std::int32_t dist[256];
  Distances(static_cast<float>(RedOf(p)), static_cast<float>(GreenOf(p)), static_cast<float>(BlueOf(p)), 1.0f, dist);
  std::int32_t best = INT32_MAX;
  for (std::size_t i = 0; i < count_; ++i) best = std::min(best, dist[i]);
  // Ties go to the lowest index, as in FindExact.
  std::size_t i = 0;
  while (dist[i] != best) ++i;
  return static_cast<std::uint8_t>(i);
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

std::uint8_t NearestColour::FindExact(Pixel p) {
  constexpr unsigned kCacheBits = 12;
  if (cache_key_.empty()) {
    cache_key_.assign(1u << kCacheBits, 0xFFFFFFFFu);
    cache_value_.assign(1u << kCacheBits, 0);
  }
  const std::uint32_t key = p & 0xFFFFFF;
  const std::uint32_t slot = (key * 2654435761u) >> (32 - kCacheBits);
  if (cache_key_[slot] == key) return cache_value_[slot];
  const std::int32_t r = static_cast<std::int32_t>(RedOf(p)), g = static_cast<std::int32_t>(GreenOf(p)),
                     b = static_cast<std::int32_t>(BlueOf(p));
  const unsigned coarse = (static_cast<unsigned>(r >> 3) << 10) | (static_cast<unsigned>(g >> 3) << 5) |
                          static_cast<unsigned>(b >> 3);
  if (coarse_start_[coarse] < 0) BuildCoarse(coarse);
  const std::uint8_t* list = coarse_list_.data() + coarse_start_[coarse];
  const int n = coarse_count_[coarse] + 1;
  std::int32_t best = INT32_MAX;
  for (int k = 0; k < n; ++k) {
    const std::size_t i = list[k];
    const std::int32_t dr = red_[i] - r, dg = green_[i] - g, db = blue_[i] - b;
    best = std::min(best, ((dr * dr + dg * dg + db * db) << 8) | static_cast<std::int32_t>(i));
  }
  cache_key_[slot] = key;
  cache_value_[slot] = static_cast<std::uint8_t>(best & 0xFF);
  return cache_value_[slot];
}

std::uint8_t NearestColour::Fill(unsigned cell) {
  const unsigned r6 = (cell >> 12) & 63, g6 = (cell >> 6) & 63, b6 = cell & 63;
  const unsigned coarse = ((r6 >> 1) << 10) | ((g6 >> 1) << 5) | (b6 >> 1);
  if (coarse_start_[coarse] < 0) BuildCoarse(coarse);
  const std::int32_t r = static_cast<std::int32_t>(r6 * 4 + 2);
  const std::int32_t g = static_cast<std::int32_t>(g6 * 4 + 2);
  const std::int32_t b = static_cast<std::int32_t>(b6 * 4 + 2);
  const std::uint8_t* list = coarse_list_.data() + coarse_start_[coarse];
  const int n = coarse_count_[coarse] + 1;
  std::int32_t best = INT32_MAX;
  for (int k = 0; k < n; ++k) {
    const std::size_t i = list[k];
    const std::int32_t dr = red_[i] - r, dg = green_[i] - g, db = blue_[i] - b;
    best = std::min(best, ((dr * dr + dg * dg + db * db) << 8) | static_cast<std::int32_t>(i));
  }
  const std::uint8_t index = static_cast<std::uint8_t>(best & 0xFF);
  table_[cell] = index;
  filled_cells_.push_back(cell);
  return index;
}

}  // namespace ostrel::gif
