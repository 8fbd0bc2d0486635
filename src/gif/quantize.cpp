#include "gif/quantize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gif/colour_weights.h"
#include "gif/nearest_colour.h"

namespace ostrel::gif {

namespace {

constexpr int kSide = CellMap::kSide;
constexpr int kCells = kSide * kSide * kSide;

inline int At(int r, int g, int b) { return CellMap::At(r, g, b); }

// std::lround of a cell's mean level, sum / count of integer sums, without
// the library call (tens of thousands of cells per photograph). Such a
// quotient is either exactly k + 1/2 or at least 1 / (2 x count) away from
// it, far more than double's rounding errors below 256 while the count is
// below 2^40: adding 1/2 and truncating gives the same level.
inline unsigned RoundedMean(double mean) { return static_cast<unsigned>(mean + 0.5); }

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

// The moments' tables of this thread (1.4 MB, reused). The histograms write
// every inner cell; the zero planes stay zero.
Moments& ThreadMoments() {
  thread_local Moments m;
  return m;
}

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

// A palette whose precision ends at its cells (a photograph mapped by a
// CellMap) gets the cells that are finer near black. One that is refined on
// the picture's distinct colours afterwards (a screen picture's) reaches any
// shade near black that way; its cuts keep one cell below level 8, where
// finer cells only moved them (measured on a desktop with a dark wallpaper:
// 4 % more bytes for the same picture).
enum class DarkCells { kFine, kOne };

// A channel's cell for the cuts (see DarkCells).
template <DarkCells kDark>
constexpr std::uint32_t CutLevel(std::uint32_t v) {
  return kDark == DarkCells::kOne && v < 8 ? 0 : LevelCell(v);
}

template <DarkCells kDark>
constexpr std::uint32_t CutCell(Pixel p) {
  return CellIndex(CutLevel<kDark>((p >> 16) & 0xFFu), CutLevel<kDark>((p >> 8) & 0xFFu), CutLevel<kDark>(p & 0xFFu));
}

// A pixel's cell for the cuts and its histogram weight to the pixel before
// it (0 for a skipped pixel).
template <DarkCells kDark>
inline void WeighPixel(Pixel p, Pixel before, std::int32_t& cell, std::int32_t& weight) {
  const int r = static_cast<int>(RedOf(p)), g = static_cast<int>(GreenOf(p)), b = static_cast<int>(BlueOf(p));
  const int d = std::abs(r - static_cast<int>(RedOf(before))) + std::abs(g - static_cast<int>(GreenOf(before))) +
                std::abs(b - static_cast<int>(BlueOf(before)));
  cell = static_cast<std::int32_t>(CutCell<kDark>(p));
  const int kept = static_cast<int>((p & kSkipBit) >> 24) - 1;  // 0 for a skipped pixel, else all ones
  weight = static_cast<std::int32_t>(HistogramWeight(d)) & kept;
}

// Fills the inner cells of the moments with the histogram of the pixels
// without kSkipBit, each weighted by HistogramWeight to the pixel before it.
template <DarkCells kDark>
void HistogramOfPixels(std::span<const Pixel> pixels, Moments& m, HistogramSampling sampling) {
  const std::size_t step = sampling == HistogramSampling::kEveryPixel        ? 1
                           : sampling == HistogramSampling::kEveryOtherPixel ? 2
                                                                             : 4;
  // Histogram on colour cells with exact first and second moments,
  // each pixel weighted by how smooth it is next to its left neighbour.
  // A cell's sums lie together, so that a pixel's additions touch one cache
  // line rather than five (the cells of a photograph fill more than L2), in
  // 32-bit sums that cannot overflow within kChunk pixels; each chunk's are
  // then added into the moments.
  // Two 32-bit sums to a word, each pair added by one 64-bit addition: as
  // four 32-bit sums the compiler gathered them into a vector register, at
  // twice the instructions of the additions themselves.
  struct CellSums {
    std::uint64_t red_green;    // sum of w x r above sum of w x g
    std::uint64_t blue_weight;  // sum of w x b above sum of w
    std::uint64_t squares;
  };
  constexpr std::size_t kChunk = std::size_t{1} << 21;  // 8 x 255 x kChunk < 2^32
  static_assert(8 * 255 * kChunk <= 0xFFFFFFFFu);
  thread_local std::vector<CellSums> sums(CellMap::kSkippedCell);
  // Blocks of pixels in two passes: one that the compiler vectorises finds
  // each pixel's cell and weight (0 for skipped pixels), then one that adds
  // the pixels to their cells.
  constexpr std::size_t kBlock = 256;
  std::int32_t cell_of[kBlock];
  std::int32_t weight_of[kBlock];
  for (std::size_t chunk = 0; chunk < std::max<std::size_t>(pixels.size(), 1); chunk += kChunk) {
    std::memset(sums.data(), 0, sums.size() * sizeof(CellSums));
    const std::size_t chunk_end = std::min(pixels.size(), chunk + kChunk);
    for (std::size_t start = chunk; start < chunk_end; start += kBlock) {
      const std::size_t count = std::min(kBlock, chunk_end - start);
      const Pixel* here = pixels.data() + start;
      // The first pixel counts as its own left neighbour (weight 8).
      const std::size_t first = start == 0 ? 1 : 0;
      if (first == 1) {
        cell_of[0] = static_cast<std::int32_t>(CutCell<kDark>(here[0]));
        weight_of[0] = (here[0] & kSkipBit) ? 0 : static_cast<std::int32_t>(HistogramWeight(0));
      }
      // With a sample, only the sampled pixels are weighed: slot j of the
      // block's arrays is pixel j x step.
      const std::size_t sampled = (count + step - 1) / step;
      // A constant stride, so that the compiler vectorises the loop.
      const auto weigh = [&]<std::size_t kStep>() {
        for (std::size_t j = first; j < sampled; ++j) {
          const auto k = static_cast<std::ptrdiff_t>(kStep * j);
          WeighPixel<kDark>(here[k], here[k - 1], cell_of[j], weight_of[j]);
        }
      };
      if (step == 1) {
        weigh.template operator()<1>();
      } else if (step == 2) {
        weigh.template operator()<2>();
      } else {
        weigh.template operator()<4>();
      }
      for (std::size_t j = 0; j < sampled; ++j) {
        // Skipped pixels come in long runs (what did not change around a
        // change): passing them over costs a well-predicted branch.
        if (weight_of[j] == 0) continue;
        const Pixel p = here[j * step];
        const std::uint32_t r = RedOf(p), g = GreenOf(p), b = BlueOf(p);
        const std::uint32_t w = static_cast<std::uint32_t>(weight_of[j]);
        CellSums& cell = sums[static_cast<std::size_t>(cell_of[j])];
        cell.red_green += w * ((std::uint64_t{r} << 32) | g);
        cell.blue_weight += w * ((std::uint64_t{b} << 32) | 1u);
        cell.squares += std::uint64_t{w} * (r * r + g * g + b * b);
      }
    }
    const bool first_chunk = chunk == 0;
    for (int r = 0; r < kCellLevels; ++r)
      for (int g = 0; g < kCellLevels; ++g)
        for (int b = 0; b < kCellLevels; ++b) {
          const CellSums& cell = sums[CellIndex(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(g),
                                                    static_cast<std::uint32_t>(b))];
          const auto i = static_cast<std::size_t>(At(r + 1, g + 1, b + 1));
          const auto low = [](std::uint64_t v) { return static_cast<std::int64_t>(v & 0xFFFFFFFFu); };
          const auto high = [](std::uint64_t v) { return static_cast<std::int64_t>(v >> 32); };
          if (first_chunk) {
            m.wt[i] = low(cell.blue_weight);
            m.mr[i] = high(cell.red_green);
            m.mg[i] = low(cell.red_green);
            m.mb[i] = high(cell.blue_weight);
            m.m2[i] = static_cast<double>(cell.squares);
          } else {
            m.wt[i] += low(cell.blue_weight);
            m.mr[i] += high(cell.red_green);
            m.mg[i] += low(cell.red_green);
            m.mb[i] += high(cell.blue_weight);
            m.m2[i] += static_cast<double>(cell.squares);
          }
        }
  }
}

bool AnyCounted(const Moments& m) {
  return std::any_of(m.wt.begin(), m.wt.end(), [](std::int64_t w) { return w > 0; });
}

// The same from a picture's distinct colours, each with the summed
// HistogramWeight of its pixels: the same sums, so the same palette. Only
// screen pictures' palettes are built this way (DarkCells::kOne).
void HistogramOfColours(std::span<const ColourCount> colours, Moments& m) {
  std::fill(m.wt.begin(), m.wt.end(), 0);
  std::fill(m.mr.begin(), m.mr.end(), 0);
  std::fill(m.mg.begin(), m.mg.end(), 0);
  std::fill(m.mb.begin(), m.mb.end(), 0);
  std::fill(m.m2.begin(), m.m2.end(), 0.0);
  for (const ColourCount& c : colours) {
    const std::uint64_t r = RedOf(c.colour), g = GreenOf(c.colour), b = BlueOf(c.colour);
    const std::uint64_t w = c.count;
    const auto level = [](std::uint64_t v) {
      return static_cast<int>(CutLevel<DarkCells::kOne>(static_cast<std::uint32_t>(v))) + 1;
    };
    const auto i = static_cast<std::size_t>(At(level(r), level(g), level(b)));
    m.wt[i] += static_cast<std::int64_t>(w);
    m.mr[i] += static_cast<std::int64_t>(w * r);
    m.mg[i] += static_cast<std::int64_t>(w * g);
    m.mb[i] += static_cast<std::int64_t>(w * b);
    // Whole numbers far below 2^53: the double sums are exact, in any order.
    m.m2[i] += static_cast<double>(w * (r * r + g * g + b * b));
  }
}

// Wu's cuts and the k-means passes on a histogram in the inner cells of `m`.
std::vector<Pixel> PaletteFromHistogram(Moments& m, int max_colours, double enough_error, int kmeans_passes,
                                        CellMap* cell_map, HistogramSampling sampling) {
  // Remember the occupied cells (their means feed the k-means passes).
  struct Occupied {
    double count, r, g, b;
    int cell;
    Pixel mean;  // r, g, b rounded
  };
  // Reused: a photograph fills tens of thousands of cells, and a fresh
  // vector would grow through fresh pages every picture.
  thread_local std::vector<Occupied> occupied;
  occupied.clear();
  for (int i = 0; i < kCells; ++i) {
    if (m.wt[i] > 0) {
      const double n = static_cast<double>(m.wt[i]);
      const double r = m.mr[i] / n, g = m.mg[i] / n, b = m.mb[i] / n;
      occupied.push_back({n, r, g, b, i,
                          MakePixel(RoundedMean(r), RoundedMean(g), RoundedMean(b))});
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
  boxes[0] = {0, kCellLevels, 0, kCellLevels, 0, kCellLevels};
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
  if (cell_map != nullptr) {
    if (sampling == HistogramSampling::kEveryPixel) {
      cell_map->Reset();
    } else {
      cell_map->ResetUnknown();
    }
  }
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
  if (cell_map != nullptr) cell_map->MarkCrowded(palette);
  return palette;
}

}  // namespace

std::vector<Pixel> QuantizeColours(std::span<const Pixel> pixels, int max_colours, double enough_error,
                                   int kmeans_passes, CellMap* cell_map, HistogramSampling sampling) {
  max_colours = std::clamp(max_colours, 1, 256);
  // A cell map marks cells without an entry by a value that a palette of
  // 256 entries uses.
  if (cell_map != nullptr && max_colours > CellMap::kCrowded) sampling = HistogramSampling::kEveryPixel;
  Moments& m = ThreadMoments();
  const auto histogram = [&] {
    if (cell_map != nullptr) {
      HistogramOfPixels<DarkCells::kFine>(pixels, m, sampling);
    } else {
      HistogramOfPixels<DarkCells::kOne>(pixels, m, sampling);
    }
  };
  histogram();
  if (sampling != HistogramSampling::kEveryPixel && !AnyCounted(m)) {
    // Every sampled pixel was skipped: the others may still need a palette.
    sampling = HistogramSampling::kEveryPixel;
    histogram();
  }
  return PaletteFromHistogram(m, max_colours, enough_error, kmeans_passes, cell_map, sampling);
}

std::vector<Pixel> QuantizeWeighedColours(std::span<const ColourCount> colours, int max_colours,
                                          double enough_error, int kmeans_passes) {
  Moments& m = ThreadMoments();
  HistogramOfColours(colours, m);
  return PaletteFromHistogram(m, std::clamp(max_colours, 1, 256), enough_error, kmeans_passes, nullptr,
                              HistogramSampling::kEveryPixel);
}

void CellMap::MarkCrowded(std::span<const Pixel> palette) {
  if (palette.size() > kCrowded) return;
  // Entries in or next to each cell, counted up to 2.
  thread_local std::vector<std::uint8_t> near;
  near.assign(kSkippedCell, 0);
  for (const Pixel p : palette) {
    const int r = static_cast<int>(LevelCell(RedOf(p))), g = static_cast<int>(LevelCell(GreenOf(p))),
              b = static_cast<int>(LevelCell(BlueOf(p)));
    for (int dr = std::max(r - 1, 0); dr <= std::min(r + 1, kCellLevels - 1); ++dr)
      for (int dg = std::max(g - 1, 0); dg <= std::min(g + 1, kCellLevels - 1); ++dg)
        for (int db = std::max(b - 1, 0); db <= std::min(b + 1, kCellLevels - 1); ++db) {
          std::uint8_t& n = near[CellIndex(static_cast<std::uint32_t>(dr), static_cast<std::uint32_t>(dg),
                                      static_cast<std::uint32_t>(db))];
          n = static_cast<std::uint8_t>(std::min(n + 1, 2));
        }
  }
  for (std::size_t cell = 0; cell < near.size(); ++cell)
    if (near[cell] >= 2) {
      index_[cell] = kCrowded;
      any_crowded_ = true;
    }
}

void CellMap::Map(std::span<const Pixel> pixels, std::uint8_t skipped_index, std::uint8_t* out,
                  NearestColour& nearest) {
  SetSkipped(skipped_index);
  // In blocks: the cells in a loop that vectorises, then the look-ups.
  constexpr std::size_t kBlock = 256;
  std::uint32_t cells[kBlock];
  for (std::size_t start = 0; start < pixels.size(); start += kBlock) {
    const std::size_t count = std::min(kBlock, pixels.size() - start);
    const Pixel* here = pixels.data() + start;
    for (std::size_t k = 0; k < count; ++k) cells[k] = CellOf(here[k]);
    std::uint8_t* to = out + start;
    bool crowded = false;
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint8_t v = index_[cells[k]];
      to[k] = v;
      crowded |= v == kCrowded;
    }
    if (!crowded || !any_crowded_) continue;
    for (std::size_t k = 0; k < count; ++k)
      to[k] = EntryOf(here[k], cells[k], to[k], nearest);
  }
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

}  // namespace ostrel::gif
