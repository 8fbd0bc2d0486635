#include "gif/frame_coder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <numeric>

#include "gif/colour_weights.h"
#include "gif/gif_writer.h"
#include "gif/lzw.h"
#include "gif/lzw_decode.h"
#include "gif/lzw_reindex.h"
#include "gif/partition.h"

namespace ostrel::gif {
namespace {

// The first position from `j` on, before `end`, of a pixel whose bits in
// `mask` are not `value` (else `end`). Runs of unchanged pixels and of one
// colour are long: eight pixels are compared at a time in a loop that
// vectorises.
std::size_t EndOfRun(const Pixel* pixels, std::size_t j, std::size_t end, Pixel mask, Pixel value) {
  constexpr std::size_t kStep = 8;
  while (j + kStep <= end) {
    Pixel differ = 0;
    for (std::size_t k = 0; k < kStep; ++k) differ |= (pixels[j + k] & mask) ^ value;
    if (differ != 0) break;
    j += kStep;
  }
  while (j < end && (pixels[j] & mask) == value) ++j;
  return j;
}

// Short stretches of unchanged pixels between changed ones in a row (the
// spaces inside and between letters) go best in their own colours, so that
// the same glyphs give the same strings; long ones go best transparent.
class GapFinder {
 public:
  static constexpr std::size_t kMaxGap = 16;

  GapFinder(std::span<const Pixel> pixels, int width) : pixels_(pixels), width_(static_cast<std::size_t>(width)) {}
  // For an unchanged pixel: whether it lies in such a gap.
  bool InGap(std::size_t i) {
    if (i >= run_end_) {
      const std::size_t row_end = (i / width_ + 1) * width_;
      const std::size_t j = EndOfRun(pixels_.data(), i, row_end, kSkipBit, kSkipBit);
      run_end_ = j;
      gap_ = j < row_end && i % width_ != 0 && j - i <= kMaxGap;
    }
    return gap_;
  }
  // End of the stretch of unchanged pixels InGap last looked at.
  std::size_t StretchEnd() const { return run_end_; }

 private:
  std::span<const Pixel> pixels_;
  std::size_t width_;
  std::size_t run_end_ = 0;
  bool gap_ = false;
};

// An unchanged pixel may be drawn transparent (index t) or in its own colour
// (index `own`, -1 when the palette lacks it): keep the current run going
// (in its own colour inside a gap), and offer the other as the coder's
// alternative where that continues a string it knows. `prev` is the index
// of the pixel before.
void ChooseUnchangedIndex(int own, int t, bool in_gap, int& prev, std::uint8_t& index, std::uint8_t& alternative) {
  if (own >= 0 && (in_gap || prev == own)) {
    index = static_cast<std::uint8_t>(own);
    alternative = static_cast<std::uint8_t>(t);
    prev = own;
  } else {
    index = static_cast<std::uint8_t>(t);
    alternative = static_cast<std::uint8_t>(own >= 0 ? own : t);
    prev = t;
  }
}

// Maps the unchanged pixel at `i` and those after it of the same colour in
// the same stretch, which all get the same choice (backgrounds are long runs
// of one colour). Returns the index after them.
std::size_t MapUnchangedRun(std::span<const Pixel> pixels, std::size_t i, int own, int t, GapFinder& gaps, int& prev,
                            std::uint8_t* indices, std::uint8_t* alternatives) {
  ChooseUnchangedIndex(own, t, gaps.InGap(i), prev, indices[i], alternatives[i]);
  const std::size_t end = gaps.StretchEnd();
  const std::size_t j = EndOfRun(pixels.data(), i + 1, end, 0xFFFFFFFFu, pixels[i]);
  std::fill(indices + i + 1, indices + j, indices[i]);
  std::fill(alternatives + i + 1, alternatives + j, alternatives[i]);
  return j;
}

// Maps every pixel of a box: unchanged ones as MapUnchangedRun decides, with
// `own(p)` the palette's exact index of a colour (-1 when it lacks it);
// changed ones to `changed(p)`. Stops and returns false when that is
// negative. `alternatives` may be null when no pixel is unchanged.
template <typename Own, typename Changed>
bool MapPixels(std::span<const Pixel> pixels, int width, int t, Own&& own, Changed&& changed, std::uint8_t* indices,
               std::uint8_t* alternatives) {
  GapFinder gaps(pixels, width);
  int prev = -1;
  for (std::size_t i = 0; i < pixels.size();) {
    const Pixel p = pixels[i];
    if (p & kSkipBit) {
      i = MapUnchangedRun(pixels, i, own(p), t, gaps, prev, indices, alternatives);
      continue;
    }
    prev = changed(p);
    if (prev < 0) return false;
    indices[i] = static_cast<std::uint8_t>(prev);
    if (alternatives != nullptr) alternatives[i] = static_cast<std::uint8_t>(prev);
    ++i;
  }
  return true;
}

// Palette size for photographic frames that are drawn over soon (video, a
// panned photograph): 150 colours keep mean SSIM on video content well above
// a global-palette encoder's while LZW codes stay short. The first frame
// takes all the table holds (see PhotoColours).
constexpr int kPhotoColours = 150;

// Photographic boxes of this many pixels or more build their palette on
// every fourth pixel (see HistogramSampling): a quarter of a million
// samples and more still tell a picture's 150 colours.
constexpr std::size_t kSampledHistogramPixels = std::size_t{1} << 20;

int TableBits(std::size_t entries) {
  int bits = 1;
  while ((std::size_t{1} << bits) < entries) ++bits;
  return bits;
}

// Error diffusion (Floyd-Steinberg, serpentine, damped to 7/8) over the
// changed pixels only: unchanged pixels stay as they are shown, so a still
// area never changes from frame to frame.
void MapDithered(const FrameRegion& region, NearestColour& nearest, bool exact, std::span<const Pixel> palette,
                 std::vector<std::uint8_t>& out, int transparent) {
  const int w = region.width;
  std::vector<int> err_now((static_cast<std::size_t>(w) + 2) * 3, 0);
  std::vector<int> err_next((static_cast<std::size_t>(w) + 2) * 3, 0);
  for (int y = 0; y < region.height; ++y) {
    const bool reverse = (y & 1) != 0;
    std::fill(err_next.begin(), err_next.end(), 0);
    for (int step = 0; step < w; ++step) {
      const int x = reverse ? w - 1 - step : step;
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const Pixel p = region.pixels[i];
      if (p & kSkipBit) {
        out[i] = static_cast<std::uint8_t>(transparent);
        continue;
      }
      const int* e = &err_now[(static_cast<std::size_t>(x) + 1) * 3];
      // Errors are kept in 1/16 units.
      const int want[3] = {static_cast<int>(RedOf(p)) + e[0] / 16, static_cast<int>(GreenOf(p)) + e[1] / 16,
                           static_cast<int>(BlueOf(p)) + e[2] / 16};
      const unsigned r = static_cast<unsigned>(std::clamp(want[0], 0, 255));
      const unsigned g = static_cast<unsigned>(std::clamp(want[1], 0, 255));
      const unsigned b = static_cast<unsigned>(std::clamp(want[2], 0, 255));
      const std::uint8_t idx = exact ? nearest.FindExact(MakePixel(r, g, b)) : nearest.Find(r, g, b);
      out[i] = idx;
      const Pixel q = palette[idx];
      const int diff[3] = {static_cast<int>(r) - static_cast<int>(RedOf(q)),
                           static_cast<int>(g) - static_cast<int>(GreenOf(q)),
                           static_cast<int>(b) - static_cast<int>(BlueOf(q))};
      const int ahead = reverse ? -1 : 1;
      for (int c = 0; c < 3; ++c) {
        const int d = diff[c] * 7 / 8;  // damping keeps noise and LZW cost down
        err_now[(static_cast<std::size_t>(x + ahead) + 1) * 3 + c] += d * 7;
        err_next[(static_cast<std::size_t>(x - ahead) + 1) * 3 + c] += d * 3;
        err_next[(static_cast<std::size_t>(x) + 1) * 3 + c] += d * 5;
        err_next[(static_cast<std::size_t>(x + ahead) + 1) * 3 + c] += d * 1;
      }
    }
    std::swap(err_now, err_next);
  }
}

void FinishTable(EncodedRegion& enc, const std::vector<Pixel>& palette) {
  const std::size_t entries = palette.size() + (enc.transparent_index >= 0 ? 1 : 0);
  enc.table_bits = TableBits(entries);
  enc.colour_table.assign(std::size_t{3} << enc.table_bits, 0);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    enc.colour_table[3 * i] = static_cast<std::uint8_t>(RedOf(palette[i]));
    enc.colour_table[3 * i + 1] = static_cast<std::uint8_t>(GreenOf(palette[i]));
    enc.colour_table[3 * i + 2] = static_cast<std::uint8_t>(BlueOf(palette[i]));
  }
}

// Candidates are compared by their LZW data with a fresh table after every
// fill; only the chosen one then also tries keeping a full table, which
// gives fewer bytes on some screen content (one LZW pass instead of one per
// candidate).
struct LzwRetry {
  std::span<const std::uint8_t> indices;
  std::span<const std::uint8_t> alternatives;
  int min_code_size = 2;
  bool worth = false;  // the table filled up, and the picture is not photographic
  bool parse_again = false;  // screen content: worth the slower look-ahead parse
  // The lossy matching, without its palette, which is kept by value: the
  // palette's owner is gone by then, and a retry is copied between
  // candidates (a span into its own vector would point into the other's).
  LossyMatch lossy;
  std::vector<Pixel> palette;
  bool lossy_at_finish = false;  // the lossy matching is for the final coding only
  void KeepLossy(const LossyMatch& match) {
    lossy = match;
    lossy.palette = {};
    palette.assign(match.palette.begin(), match.palette.end());
  }
  LossyMatch Lossy() const {
    LossyMatch match = lossy;
    match.palette = palette;
    return match;
  }
};

// Photographic pictures: a pixel may take another entry near its colour
// where that continues a string the LZW coder knows, as far as its
// neighbourhood masks the error (see LossyMatch). Screen content is coded
// as its palette maps it, so text and flat areas stay as they are.
constexpr std::uint32_t kPhotoMaxLoss = 400;  // about 11 levels in each of R, G, B
constexpr float kPhotoMasking = 0.5f;
// A photograph that stays on screen is coded with the weighing coder
// (LossyMatch::weigh), which takes fewer of the substitutes the masking
// allows, so the masking allows more. At 1.0 every photographic recording
// measured kept a higher SSIM than at 0.5 without that weighing; most also
// had fewer bytes (a still desktop -4 %). Moving photographs (video, a
// pan) keep the greedy coder: the weighing one takes about 1.7 times the
// coder's time, and a 1920x1080 frame changing every frame has to keep up.
constexpr float kSettledPhotoMasking = 1.0f;

// A moving screen picture of many colours (a page scrolled in a burst) is
// drawn over a moment later: its pixels that its palette does not hold
// exactly (anti-aliased letters, pictures in the page) may take a near entry
// that continues a string too, more loosely than a photograph's, as their
// error shows for a frame only. Pixels an entry holds exactly (text, flat
// areas) keep it; in smooth areas, and along edges (a gradient band beside
// white), a pixel moves no more than about two levels in each of R, G, B.
// Only the chosen palette's final coding is lossy, in place of the
// look-ahead parse: candidates are still compared as they map, and the CPU
// stays about as it was. Measured on two scrolled pages (ratio to the best
// peer / SSIM margin): a manual 0.862 / +0.00094 -> 0.841 / +0.00066, an
// article 0.881 / +0.00033 -> 0.848 / +0.00012. With edges masking as in
// photographs, the article reached 0.845 / +0.00006, but gradient bands
// showed lines along their edges; a flat allowance of 3 lost 0.3 % on the
// article; a cap of 4800 (masking 6) fell below the reference.
constexpr std::uint32_t kMovingMaxLoss = 3200;  // about 33 levels in each of R, G, B
constexpr float kMovingMasking = 4;
constexpr float kMovingFlatAllowance = 2;

// Returns false, without finishing, once the data exceeds `byte_limit`: a
// candidate that cannot win need not be coded to its end.
bool Compress(std::span<const std::uint8_t> indices, int min_code_size, std::span<const std::uint8_t> alternatives,
              bool may_keep_table, Bytes& out, LzwRetry& retry, std::size_t byte_limit = SIZE_MAX,
              const LossyMatch& lossy = {}) {
  out.clear();
  bool filled = false;
  if (!AppendLzwImageDataWithin(byte_limit, indices, min_code_size, out, alternatives, LzwClear::kAtOnce, filled,
                                lossy))
    return false;
  retry.indices = indices;
  retry.alternatives = alternatives;
  retry.min_code_size = min_code_size;
  retry.worth = filled && may_keep_table;
  retry.parse_again = may_keep_table;
  retry.KeepLossy(lossy);
  return true;
}

// The same for a picture whose indices a cell map gives, read as the coder
// goes. Photographic pictures, the only ones coded this way, never try
// keeping a full table.
bool CompressCells(std::span<const Pixel> pixels, const CellMap& cells, std::span<const Pixel> palette,
                   int min_code_size, Bytes& out, LzwRetry& retry, std::size_t byte_limit, const LossyMatch& lossy) {
  out.clear();
  retry.worth = false;
  retry.parse_again = false;
  bool filled = false;
  NearestColour nearest(palette);
  return AppendLzwCellDataWithin(byte_limit, pixels, cells, nearest, min_code_size, out, filled, lossy);
}

// Pictures smaller than this keep the greedy parse: a typed word's box
// would take half as long again for a few bytes.
constexpr std::size_t kLookAheadMinPixels = 1 << 16;

// The chosen candidate coded again, with the slower look-ahead parse
// (candidates are compared greedy: it saves about as much on each): keeping
// a full table first when its table filled up, else or if that loses, with a
// fresh table after every fill. The fewest bytes win.
void FinishLzw(EncodedRegion& enc, const LzwRetry& retry) {
  if (enc.image_data.empty()) return;
  const LzwParse parse =
      retry.parse_again && retry.indices.size() >= kLookAheadMinPixels ? LzwParse::kLookAhead : LzwParse::kGreedy;
  thread_local Bytes other;
  const LossyMatch lossy = retry.Lossy();
  for (const LzwClear clear : {LzwClear::kAdaptive, LzwClear::kAtOnce}) {
    if (clear == LzwClear::kAdaptive && !retry.worth) continue;
    // The greedy parse with a fresh table is what the candidate has (unless
    // its final coding is lossy, which also parses greedily).
    if (clear == LzwClear::kAtOnce && parse == LzwParse::kGreedy && !retry.lossy_at_finish) return;
    other.clear();
    bool filled = false;
    if (AppendLzwImageDataWithin(enc.image_data.size() - 1, retry.indices, retry.min_code_size, other,
                                 retry.alternatives, clear, filled, lossy, parse)) {
      enc.image_data.assign(other.begin(), other.end());
      return;
    }
  }
}

// How a quantised screen picture gets its palette: grown colour by colour
// from its most frequent colour, or by Wu's cuts of colour space.
enum class PaletteBuild { kGreedy, kCuts };

// A palette entry is worth adding when it saves at least this much squared
// error (summed over the pixels it serves): rare anti-aliasing shades then
// share entries, and fewer entries give shorter LZW data.
constexpr double kMinEntryGain = 1000;

// The same for pictures with many colours, where the palette cannot keep
// them all, in weight units of error (see WeighColours: an error on an
// edge's anti-aliased rim weighs 1/16 of one in a flat area or gradient, as
// it shows that much less). A settled picture stays on screen: its entries
// go where errors show (SSIM rises on UI and desktop pictures, and fewer
// rim shades cost fewer bytes). A moving picture (a scrolled page, its text
// and pictures) is drawn over a moment later, and its rims take far coarser
// shades still. Measured: settled, 4000 against 1000 unweighed gave
// ui-clicks +0.00003 SSIM, the editor 4 % fewer bytes; moving, 100000 gave
// scrolled pages 10-14 % fewer bytes with SSIM still above a two-pass
// 256-colour palette's (above about 160000 the cut palette wins and bytes rise).
constexpr double kSettledEntryGain = 4000;
constexpr double kMovingEntryGain = 100000;

// Grown palettes serve flat colours and text best. A picture with more
// distinct colours than this may hold smooth gradients, which a grown
// palette cuts into many thin, ragged bands: there the cut palette is tried
// too.
constexpr std::size_t kManyColours = 1024;

// K-means passes that move a cut palette's entries onto the weighed
// colours of a picture with many colours.
constexpr int kCutRefinePasses = 3;

// Entries a settled picture's cut palette keeps for the colours its cuts
// serve worst (count x squared error, weighed). Cuts spread entries over
// the volume of colour space and leave a large flat shade (a desktop's
// wallpaper) a level or two off everywhere it covers; a picture that stays
// on screen shows that error all the time it stays, and its structure
// error in flat areas is what the eye (and SSIM) sees first. Measured on a
// still desktop with 4,219 colours, against the plain cut palette: 2
// entries +6 % bytes, SSIM over the clip +0.00015; 4 entries +9 %,
// +0.00031; 8 entries +16 %, +0.00046. A scrolled page is drawn over again
// a moment later, and keeps the plain cuts.
constexpr int kWorstServedEntries = 4;

// Squared error a byte is worth, when two palettes are compared (for
// pictures with many colours, the weighed error in flat-pixel units).
constexpr double kErrorPerByte = 30;

// Whether a picture is likely to stay on screen: the first frame (its
// palette becomes the global table) counts as settled.
bool StaysOnScreen(const FrameRegion& region) { return region.motion == Motion::kSettled || region.make_shared; }

// A photographic picture's lossy matching (see kSettledPhotoMasking).
LossyMatch PhotoLossy(const FrameRegion& region, std::span<const Pixel> pixels, std::span<const Pixel> palette) {
  const bool settled = StaysOnScreen(region);
  LossyMatch lossy{pixels, region.width, palette, kPhotoMaxLoss, settled ? kSettledPhotoMasking : kPhotoMasking};
  lossy.weigh = settled;
  return lossy;
}

// Entries for a photographic picture. The first frame stays on screen until
// something covers it (a desktop's wallpaper stays for the whole recording),
// and its palette is the global table every later change may draw with; it
// is paid for once. Its smooth, dark shades are where fewer entries lose
// most. Measured against 150 entries (ratio to the best peer / SSIM margin):
// a still desktop on a dark gradient 0.867 / -0.0126 -> 0.913 / -0.0040,
// one on a photograph 0.769 / -0.0105 -> 0.818 / -0.0083; video and a
// panned photograph +0.2-0.3 % bytes. Every settled picture (slides too)
// gained as much per byte, but made a 1920x1080 change 20 % slower and
// scrolled pages with pictures 1 % larger.
int PhotoColours(const FrameRegion& region, int colour_limit) {
  return region.make_shared ? colour_limit : std::min(colour_limit, kPhotoColours);
}

// Entry threshold for a picture with many colours.
double WeighedEntryGain(const FrameRegion& region) {
  return StaysOnScreen(region) ? kSettledEntryGain : kMovingEntryGain;
}

// A moving picture (a scrolled page) is drawn over a moment later, so the
// error it shows counts for less time than a settled picture's: when its
// grown and cut palettes are compared, its error weighs this much. Measured
// on scrolled pages (ratio to the best peer / SSIM margin): a manual page
// 0.875 / +0.00097 -> 0.862 / +0.00094, a web article 0.920 / +0.00063 ->
// 0.891 / +0.00035; at a half the manual stayed and the article reached
// 0.905; below a quarter neither moves further. No other clip changes.
constexpr double kMovingErrorShare = 0.25;

double ShownError(const FrameRegion& region, double weighed_error) {
  return StaysOnScreen(region) ? weighed_error : weighed_error * kMovingErrorShare;
}

// The summed squared error of `palette` over `weighted` colours (see
// WeighColours), in flat-pixel units.
double MaskedError(std::span<const ColourCount> weighted, std::span<const Pixel> palette) {
  NearestColour nearest(palette);
  double error = 0;
  for (const ColourCount& c : weighted)
    error += static_cast<double>(c.count) * SquaredDistance(c.colour, palette[nearest.FindExact(c.colour & 0xFFFFFF)]);
  return error / kFlatPixelWeight;
}

// A changed box with more distinct colours than this is shading rather than
// an icon or a glyph: anti-aliased edges over a gradient or a photograph (a
// clock's hand sweeping over a wallpaper). Kept exact it takes 8-bit indices
// and a table of every shade each time; the grown palette keeps the colours
// that cover many pixels exact and lets rare shades share entries. Measured
// (ratio to the best peer / SSIM margin): a still desktop with a clock 0.913
// -> 0.879 at the same SSIM, ui-clicks 0.822 -> 0.800 (+0.00001), a TUI
// 0.929 -> 0.916, idle-cursor 0.849 -> 0.841 (-0.000015); 64 saved more on
// the desktops but lost SSIM on the terminal. The first frame keeps up to
// 256 exact colours: its table becomes the global one.
constexpr int kMostExactColours = 128;

int ExactColourLimit(const FrameRegion& region, int colour_limit) {
  return region.make_shared ? colour_limit : std::min(colour_limit, kMostExactColours);
}

// What EncodeLocal learns about a region's colours, kept for its next call
// on the same region (the cut palette after the grown one).
struct ColourSurvey {
  bool counted = false;  // screen_like and counts hold the region's
  bool screen_like = false;
  std::vector<ColourCount> counts;
  bool weighed = false;  // the weighings hold the region's
  std::vector<ColourCount> weighted;            // see WeighColours
  std::vector<ColourCount> histogram_weighted;  // the same, for Wu's cuts
};

// Where one way of coding a box maps its pixels.
struct MapBuffers {
  std::vector<std::uint8_t> indices;
  std::vector<std::uint8_t> alternatives;  // the other index an unchanged pixel may take
  std::vector<std::uint8_t> opaque_indices;
};

// The frame with a palette of its own. `palette_out` receives the colours;
// `error_out` the summed squared error of the changed pixels when they were
// mapped without dithering (0 when exact). When table and data would exceed
// `limit` bytes, the image data is left empty. For a screen picture with
// many colours, `masked_error` receives the error weighed by WeighColours
// (else 0); the grown palette's call counts and weighs the colours in
// `survey`, the cut palette's call after it for the same region reuses them.
EncodedRegion EncodeLocal(const FrameRegion& region, int colour_limit, PaletteBuild build, MapBuffers& buffers,
                          ColourSurvey& survey, std::vector<Pixel>& palette, std::uint64_t& error_out,
                          bool& many_colours, LzwRetry& retry, std::size_t limit, double& masked_error,
                          double min_entry_gain = kMinEntryGain) {
  masked_error = 0;
  error_out = 0;
  many_colours = false;
  EncodedRegion enc;
  enc.left = region.left;
  enc.top = region.top;
  enc.width = region.width;
  enc.height = region.height;
  const std::size_t n = static_cast<std::size_t>(region.width) * static_cast<std::size_t>(region.height);
  const std::span<const Pixel> pixels(region.pixels.data(), n);
  const bool transparency = region.has_unchanged;
  if (transparency) colour_limit = std::min(colour_limit, 255);

  palette.clear();
  bool screen_like = true;
  bool moving_lossy = false;
  std::vector<std::uint8_t>& indices = buffers.indices;
  std::vector<std::uint8_t>& alternatives = buffers.alternatives;
  indices.resize(n);
  alternatives.clear();
  const CellMap* mapped_by_cells = nullptr;  // when set, `indices` is left unfilled
  enc.exact = CollectExactPalette(pixels, ExactColourLimit(region, colour_limit), palette);
  if (enc.exact) {
    if (palette.empty()) palette.push_back(0);
    const int t = transparency ? static_cast<int>(palette.size()) : -1;
    ExactIndex index(palette);
    if (transparency) alternatives.resize(n);
    const auto find = [&](Pixel p) { return index.Find(p); };
    MapPixels(pixels, region.width, t, find, find, indices.data(), transparency ? alternatives.data() : nullptr);
    enc.transparent_index = t;
  } else {
    // Screen content (a few thousand colours at most) gets a palette built
    // on its distinct colours and exact nearest colours: it is cheap there
    // and keeps text and edges clean. Photographic content gets fewer
    // colours (shorter LZW codes), each colour cell mapped to the entry
    // nearest to the mean of its pixels, or pixel by pixel where entries
    // crowd closer than a cell.
    if (!survey.counted) {
      survey.screen_like = CountColours(pixels, survey.counts) && !FrequentColours(survey.counts, 256, 1).empty();
      survey.counted = true;
    }
    screen_like = survey.screen_like;
    const std::vector<ColourCount>& counts = survey.counts;
    const bool dither = region.dither == DitherMode::kErrorDiffusion;
    thread_local CellMap cells;
    // Dithering has no error to compare palettes by; with many colours it
    // takes the cut palette, which spreads entries evenly over gradients.
    const bool many = counts.size() > kManyColours;
    const std::vector<ColourCount>& weighted = survey.weighted;
    const bool weigh = screen_like && many && !dither;
    if (weigh && !survey.weighed) {
      WeighColours(pixels, region.width, counts, survey.weighted, &survey.histogram_weighted);
      survey.weighed = true;
    }
    if (screen_like && build == PaletteBuild::kGreedy && !(dither && many)) {
      palette.clear();  // CollectExactPalette left the colours it saw
      if (weigh) {
        RefineOnColours(weighted, colour_limit, WeighedEntryGain(region), palette);
      } else {
        RefineOnColours(counts, colour_limit, min_entry_gain, palette);
      }
      many_colours = many;
    } else if (screen_like) {
      const int worst_served = weigh && StaysOnScreen(region) && colour_limit > 4 * kWorstServedEntries
                                   ? kWorstServedEntries
                                   : 0;
      palette = weigh ? QuantizeWeighedColours(survey.histogram_weighted, colour_limit - worst_served, 0, 2)
                      : QuantizeColours(pixels, colour_limit, 0, 2);
      if (weigh) {
        // Refined on the weights it is judged by (see EncodeLocalBest): its
        // entries move toward the flat areas and gradients where errors show.
        // Measured on a still desktop picture: 12 % less weighed error
        // for 3 % more bytes in that image.
        for (int pass = 0; pass < kCutRefinePasses; ++pass)
          RefineOnColours(weighted, colour_limit - worst_served, std::numeric_limits<double>::infinity(), palette);
        if (worst_served > 0) RefineOnColours(weighted, colour_limit, 0, palette);
      } else {
        RefineOnColours(counts, colour_limit, std::numeric_limits<double>::infinity(), palette);
      }
    } else {
      const HistogramSampling sampling =
          n >= kSampledHistogramPixels ? HistogramSampling::kEveryFourthPixel : HistogramSampling::kEveryPixel;
      palette = QuantizeColours(pixels, PhotoColours(region, colour_limit), 0, 1, dither ? nullptr : &cells, sampling);
    }
    const int t = transparency ? static_cast<int>(palette.size()) : -1;
    if (weigh) masked_error = MaskedError(weighted, palette);
    if (dither) {
      NearestColour nearest(palette);
      MapDithered(region, nearest, screen_like, palette, indices, t);
    } else if (!screen_like) {
      cells.SetSkipped(static_cast<std::uint8_t>(t));
      mapped_by_cells = &cells;
    } else {
      // An unchanged pixel whose colour the palette holds exactly may also
      // be drawn in it, as in exact frames.
      NearestColour nearest(palette);
      ExactIndex own(palette);
      if (transparency) alternatives.resize(n);
      // Runs of one colour are the common case: the last colour's entry and
      // error are kept.
      Pixel last = kSkipBit;  // never a changed pixel
      std::uint8_t last_index = 0;
      std::uint32_t last_error = 0;
      MapPixels(
          pixels, region.width, t, [&](Pixel p) { return own.Find(p); },
          [&](Pixel p) {
            if (p != last) {
              last = p;
              last_index = nearest.FindExact(p);
              last_error = SquaredDistance(p, palette[last_index]);
            }
            error_out += last_error;
            return static_cast<int>(last_index);
          },
          indices.data(), transparency ? alternatives.data() : nullptr);
    }
    enc.transparent_index = t;
    moving_lossy = screen_like && many && !dither && !StaysOnScreen(region);
  }

  FinishTable(enc, palette);
  // LZW output goes to a reused buffer first and is then copied at its exact
  // size: large short-lived allocations would fragment the heap over a long
  // recording.
  thread_local Bytes lzw_out;
  const LossyMatch lossy = screen_like || region.dither == DitherMode::kErrorDiffusion
                               ? LossyMatch{}
                               : PhotoLossy(region, pixels, palette);
  const int min_code_size = std::max(2, enc.table_bits);
  const bool fits =
      enc.colour_table.size() <= limit &&
      (mapped_by_cells != nullptr
           ? CompressCells(pixels, *mapped_by_cells, palette, min_code_size, lzw_out, retry,
                           limit - enc.colour_table.size(), lossy)
           : Compress(std::span(indices.data(), n), min_code_size, alternatives, screen_like, lzw_out, retry,
                      limit - enc.colour_table.size(), lossy));
  if (fits) enc.image_data.assign(lzw_out.begin(), lzw_out.end());
  if (fits && moving_lossy) {
    LossyMatch moving{pixels, region.width, palette, kMovingMaxLoss, kMovingMasking};
    moving.flat_allowance = kMovingFlatAllowance;
    moving.edges_mask = false;
    retry.KeepLossy(moving);
    retry.lossy_at_finish = true;
  }

  // Unchanged pixels drawn in their own colours instead of transparent: an
  // exact palette of the whole box may compress better (text that moved).
  std::vector<Pixel> all_colours;
  if (enc.exact && transparency && CollectExactPalette(pixels, 256, all_colours, true)) {
    EncodedRegion opaque;
    opaque.left = enc.left;
    opaque.top = enc.top;
    opaque.width = enc.width;
    opaque.height = enc.height;
    opaque.exact = true;
    opaque.transparent_index = -1;
    ExactIndex index(all_colours);
    std::vector<std::uint8_t>& opaque_indices = buffers.opaque_indices;
    opaque_indices.resize(n);
    for (std::size_t i = 0; i < n; ++i) opaque_indices[i] = static_cast<std::uint8_t>(index.Find(pixels[i]));
    FinishTable(opaque, all_colours);
    LzwRetry opaque_retry;
    const std::size_t opaque_limit =
        fits ? std::min(limit, enc.image_data.size() + enc.colour_table.size() - 1) : limit;
    if (opaque.colour_table.size() <= opaque_limit &&
        Compress(std::span(opaque_indices.data(), n), std::max(2, opaque.table_bits), {}, true, lzw_out, opaque_retry,
                 opaque_limit - opaque.colour_table.size())) {
      opaque.image_data.assign(lzw_out.begin(), lzw_out.end());
      palette = std::move(all_colours);
      retry = opaque_retry;
      return opaque;
    }
  }
  return enc;
}

double ByteCost(const EncodedRegion& enc, double error) {
  return static_cast<double>(enc.colour_table.size() + enc.image_data.size()) +
         static_cast<double>(error) / kErrorPerByte;
}

// An exact picture whose colour table takes more than half as many bytes as
// its data tries fewer entries, down to 16. Measured: ui-clicks (two
// spinners in 256-entry tables) 12 % fewer bytes, SSIM -0.000013; the
// editor 0.7 % fewer. Only halving the table once saved 8.6 % and 0.6 %.
constexpr int kFewestTableBits = 4;
constexpr std::size_t kTableShareOfData = 2;
// Its error counts four times what it does between two palettes of a
// quantised picture: an exact picture is exact for a reason (an icon, a
// glyph). Measured against 1: ui-clicks as many bytes saved, idle-cursor
// 5.6 % instead of 11 % fewer bytes and half the SSIM lost (-0.00001).
constexpr double kFewerEntriesErrorWeight = 4;

// EncodeLocal with a grown palette, and for pictures with many colours also
// with a cut one: the fewer bytes, counting the error, win.
EncodedRegion EncodeLocalBest(const FrameRegion& region, int colour_limit, std::vector<Pixel>& palette,
                              std::uint64_t& error_out, LzwRetry& retry, std::size_t limit) {
  // Reused: no fresh pages per frame. The retry of the chosen way points
  // into its buffers.
  thread_local MapBuffers buffers[2];
  thread_local ColourSurvey survey;
  survey.counted = survey.weighed = false;
  bool many_colours = false;
  double masked = 0, cut_masked = 0;
  EncodedRegion enc = EncodeLocal(region, colour_limit, PaletteBuild::kGreedy, buffers[0], survey, palette, error_out,
                                  many_colours, retry, limit, masked);
  if (!many_colours) {
    // A small picture with many shades (a spinner, an icon) pays more for
    // its table than for its data: half the entries, those that keep the
    // error lowest, may be worth the error; and then half of those. Each
    // try codes into the buffers the best so far does not use. The first
    // frame's table, the file's global one, serves every frame after it.
    thread_local MapBuffers fewer_buffers[2];
    for (int tries = 0; !region.make_shared && !enc.image_data.empty() && (enc.exact || tries > 0) &&
                        enc.table_bits > kFewestTableBits &&
                        enc.colour_table.size() * kTableShareOfData > enc.image_data.size();
         ++tries) {
      const int fewer = (1 << (enc.table_bits - 1)) - (region.has_unchanged ? 1 : 0);
      const double cost = ByteCost(enc, static_cast<double>(error_out));
      std::vector<Pixel> fewer_palette;
      std::uint64_t fewer_error = 0;
      LzwRetry fewer_retry;
      bool unused = false;
      double unused_masked = 0;
      EncodedRegion fewer_enc =
          EncodeLocal(region, fewer, PaletteBuild::kGreedy, fewer_buffers[tries % 2], survey, fewer_palette,
                      fewer_error, unused, fewer_retry, static_cast<std::size_t>(cost), unused_masked, 0);
      if (fewer_enc.image_data.empty() || fewer_enc.exact ||
          !(ByteCost(fewer_enc, static_cast<double>(fewer_error) * kFewerEntriesErrorWeight) < cost))
        break;
      enc = std::move(fewer_enc);
      palette = std::move(fewer_palette);
      error_out = fewer_error;
      retry = fewer_retry;
    }
    return enc;
  }
  // Compared by the error that shows.
  const double cost = enc.image_data.empty() ? static_cast<double>(limit) : ByteCost(enc, ShownError(region, masked));
  std::vector<Pixel> cut_palette;
  std::uint64_t cut_error = 0;
  LzwRetry cut_retry;
  bool unused = false;
  const std::size_t cut_limit = cost < static_cast<double>(limit) ? static_cast<std::size_t>(cost) : limit;
  EncodedRegion cut = EncodeLocal(region, colour_limit, PaletteBuild::kCuts, buffers[1], survey, cut_palette,
                                  cut_error, unused, cut_retry, cut_limit, cut_masked);
  if (!cut.image_data.empty() && (enc.image_data.empty() || ByteCost(cut, ShownError(region, cut_masked)) < cost)) {
    enc = std::move(cut);
    palette = std::move(cut_palette);
    error_out = cut_error;
    retry = cut_retry;
  }
  return enc;
}

// How the frame codes with a palette of its own, which the global table
// has to beat.
struct LocalCoding {
  bool exact = false;
  std::uint64_t error = 0;     // summed squared error of the changed pixels
  std::size_t bytes = 0;       // table and data; the byte limit when over it
  std::size_t table_bytes = 0;
};

// Quantised screen content may take the global table when it loses little
// more than its own palette (at most four times the error), or when it saves
// more bytes than its extra error is worth. The second case is a small
// box of many shades (a pointer over a wallpaper, a spinner): its own
// palette is near exact, so four times its error is still nothing, while
// its table costs more than drawing a few pixels in the global table's
// shades a level or two off.
constexpr std::uint64_t kSharedErrorNum = 4, kSharedErrorDen = 1;
constexpr std::size_t kSharedTableShare = 4;

bool SharedWorthItsError(std::uint64_t error, std::size_t bytes, const LocalCoding& local) {
  return error <= local.error * kSharedErrorNum / kSharedErrorDen ||
         static_cast<double>(bytes) + static_cast<double>(error) / kErrorPerByte <
             static_cast<double>(local.bytes) + static_cast<double>(local.error) / kErrorPerByte;
}

// Turns indices into the global table's coder order (`t` transparent) into
// its file order, with the first entry the image shows nowhere as the
// transparent index: an image that shows only the first 2^k entries then
// codes in k bits. Returns the transparent index (-1 without transparency).
int ToFileIndices(const SharedPalette& shared, int t, bool transparency, std::span<std::uint8_t> indices,
                  std::span<std::uint8_t> alternatives) {
  std::array<std::uint8_t, 256> to_file = shared.file_index;
  if (!transparency) {
    for (std::uint8_t& i : indices) i = to_file[i];
    return -1;
  }
  std::array<bool, 256> shown{};
  for (const std::uint8_t i : indices) shown[i] = true;
  for (const std::uint8_t i : alternatives) shown[i] = true;
  std::array<bool, 256> shown_in_file{};
  for (int i = 0; i < 256; ++i)
    if (shown[static_cast<std::size_t>(i)] && i != t) shown_in_file[to_file[static_cast<std::size_t>(i)]] = true;
  const int free_entry = static_cast<int>(std::find(shown_in_file.begin(), shown_in_file.end(), false) - shown_in_file.begin());
  to_file[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(free_entry);
  for (std::uint8_t& i : indices) i = to_file[i];
  for (std::uint8_t& i : alternatives) i = to_file[i];
  return free_entry;
}

// The fewest bits that hold every index an image's coder may write.
int MinCodeSize(std::span<const std::uint8_t> indices, std::span<const std::uint8_t> alternatives) {
  std::uint8_t top = 0;
  for (const std::uint8_t i : indices) top = std::max(top, i);
  for (const std::uint8_t i : alternatives) top = std::max(top, i);
  return std::max(2, TableBits(std::size_t{top} + 1));
}

// The frame drawn with the global table, when every changed pixel keeps the
// colour the local palette gives it (exact frames) or the error is worth it
// (SharedWorthItsError). Returns false when the global table does not fit or
// its data would exceed `limit` bytes.
bool EncodeShared(const FrameRegion& region, const SharedPalette& shared, const LocalCoding& local,
                  std::size_t limit, EncodedRegion& enc, LzwRetry& retry) {
  const std::size_t n = static_cast<std::size_t>(region.width) * static_cast<std::size_t>(region.height);
  const std::span<const Pixel> pixels(region.pixels.data(), n);
  const std::vector<Pixel>& colours = shared.colours;
  const int t = static_cast<int>(colours.size());
  thread_local std::vector<std::uint8_t> indices;
  thread_local std::vector<std::uint8_t> alternatives;
  indices.resize(n);
  alternatives.resize(region.has_unchanged ? n : 0);
  ExactIndex index(colours);
  NearestColour nearest(colours);
  // The global table's data is seldom much shorter than the local one's, so
  // the error its table's bytes can pay for (twice over) bounds the mapping;
  // and only where that table is a good part of the bytes: mapping pages of
  // text to the end only to throw them away cost a terminal recording 3 %
  // more instructions.
  const bool table_weighs = local.table_bytes * kSharedTableShare > local.bytes - local.table_bytes;
  const std::uint64_t error_limit =
      table_weighs ? std::max(local.error * kSharedErrorNum / kSharedErrorDen,
                              local.error + static_cast<std::uint64_t>(2 * static_cast<double>(local.table_bytes) *
                                                                       kErrorPerByte))
                   : local.error * kSharedErrorNum / kSharedErrorDen;
  std::uint64_t error = 0;
  const bool fits = MapPixels(
      pixels, region.width, t, [&](Pixel p) { return index.Find(p); },
      [&](Pixel p) {
        const int own = index.Find(p);
        if (own >= 0) return own;
        if (local.exact) return -1;
        const std::uint8_t nearest_index = nearest.FindExact(p);
        error += SquaredDistance(p, colours[nearest_index]);
        return error > error_limit ? -1 : static_cast<int>(nearest_index);
      },
      indices.data(), alternatives.empty() ? nullptr : alternatives.data());
  if (!fits) return false;
  const int transparent = ToFileIndices(shared, t, region.has_unchanged, indices, alternatives);
  enc = {};
  enc.left = region.left;
  enc.top = region.top;
  enc.width = region.width;
  enc.height = region.height;
  enc.table_bits = shared.table_bits;
  enc.transparent_index = transparent;
  enc.exact = error == 0;
  enc.local_table = false;
  thread_local Bytes lzw_out;
  if (!Compress(std::span(indices.data(), n), MinCodeSize(indices, alternatives), alternatives, true, lzw_out, retry,
                limit)) {
    return false;
  }
  if (!SharedWorthItsError(error, lzw_out.size(), local)) return false;
  enc.image_data.assign(lzw_out.begin(), lzw_out.end());
  return true;
}

}  // namespace

namespace {

EncodedRegion ChooseEncoding(const FrameRegion& region, LzwRetry& retry, std::size_t limit) {
  std::vector<Pixel> palette;
  std::uint64_t error = 0;
  const std::size_t n = static_cast<std::size_t>(region.width) * static_cast<std::size_t>(region.height);
  if (region.make_shared) {
    // One entry stays free for the transparent index of later frames, unless
    // the frame needs all 256 to stay exact.
    std::vector<Pixel> all;
    if (CollectExactPalette(std::span(region.pixels.data(), n), 256, all) && all.size() == 256)
      return EncodeLocalBest(region, 256, palette, error, retry, limit);
    EncodedRegion enc = EncodeLocalBest(region, 255, palette, error, retry, limit);
    if (enc.transparent_index >= 0 || palette.size() > 255 || enc.image_data.empty()) return enc;
    enc.local_table = false;
    enc.table_bits = TableBits(palette.size() + 1);
    enc.colour_table.clear();
    enc.shared_colours = std::move(palette);
    return enc;
  }
  EncodedRegion enc = EncodeLocalBest(region, 256, palette, error, retry, limit);
  // Dithered and photographic frames (no error measured) keep their own.
  if (region.shared == nullptr || (!enc.exact && error == 0)) return enc;
  const std::size_t shared_limit =
      enc.image_data.empty() ? limit : std::min(limit, enc.image_data.size() + enc.colour_table.size() - 1);
  EncodedRegion shared;
  LzwRetry shared_retry;
  const LocalCoding local{enc.exact, error,
                          enc.image_data.empty() ? limit : enc.image_data.size() + enc.colour_table.size(),
                          enc.colour_table.size()};
  if (EncodeShared(region, *region.shared, local, shared_limit, shared, shared_retry)) {
    retry = shared_retry;
    return shared;
  }
  return enc;
}

}  // namespace

namespace {

// Puts the colours of a frame that makes the global table in order of use
// in the file. What a screen shows most (background, text, window frames)
// is what later small changes show too: in the first entries, an image
// drawn with the global table in those colours needs fewer bits per index.
// The coders keep the colours in their own order, which decides ties
// between equally near entries.
void OrderSharedColoursByUse(EncodedRegion& enc) {
  std::iota(enc.shared_file_index.begin(), enc.shared_file_index.end(), std::uint8_t{0});
  const std::size_t colours = enc.shared_colours.size();
  if (colours < 2) return;
  thread_local std::vector<std::uint8_t> indices;
  const std::size_t n = static_cast<std::size_t>(enc.width) * static_cast<std::size_t>(enc.height);
  if (!DecodeLzwImageData(enc.image_data, n, indices)) return;
  std::array<std::size_t, 256> uses{};
  for (const std::uint8_t i : indices) ++uses[i];
  std::vector<std::uint8_t> order(colours);
  std::iota(order.begin(), order.end(), std::uint8_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::uint8_t a, std::uint8_t b) { return uses[a] > uses[b]; });
  std::array<std::uint8_t, 256> file_index = enc.shared_file_index;
  for (std::size_t k = 0; k < colours; ++k) file_index[order[k]] = static_cast<std::uint8_t>(k);
  thread_local Bytes reindexed;
  if (!ReindexLzwImageData(enc.image_data, file_index, reindexed)) return;
  enc.image_data.assign(reindexed.begin(), reindexed.end());
  enc.shared_file_index = file_index;
}

}  // namespace

EncodedRegion EncodeRegion(const FrameRegion& region, std::size_t limit) {
  LzwRetry retry;
  EncodedRegion enc = ChooseEncoding(region, retry, limit);
  FinishLzw(enc, retry);
  OrderSharedColoursByUse(enc);
  return enc;
}

namespace {

// Bytes an image costs in the file beyond its table and data: graphic
// control extension and image descriptor.
constexpr std::size_t kImageOverhead = 8 + 10;

std::size_t Cost(const EncodedRegion& e) { return kImageOverhead + e.colour_table.size() + e.image_data.size(); }

std::size_t ChangedPixels(const FrameRegion& region) {
  const std::size_t n = static_cast<std::size_t>(region.width) * static_cast<std::size_t>(region.height);
  return static_cast<std::size_t>(
      std::count_if(region.pixels.begin(), region.pixels.begin() + static_cast<std::ptrdiff_t>(n),
                    [](Pixel p) { return (p & kSkipBit) == 0; }));
}

// Bytes a changed pixel is worth when a split frame still shows it as it
// was for the whole of the frame's delay (in practice only for one part's
// delay, and the penalty is scaled by that share). Measured on recordings
// with pointer moves and far-apart updates: lower values let half-drawn
// frames cost more quality than the bytes they save.
constexpr double kPendingPixelBytes = 20;

}  // namespace

std::vector<EncodedRegion> EncodeFrame(const FrameRegion& region, int max_parts) {
  if (region.make_shared) return {EncodeRegion(region)};
  // The split ways first: their boxes are small, and the best of them bounds
  // how far the single box (mostly unchanged pixels) need be coded.
  std::vector<EncodedRegion> best;
  double best_cost = std::numeric_limits<double>::infinity();
  const double pending_weight =
      kPendingPixelBytes * static_cast<double>(kPartDelayCs) / static_cast<double>(std::max(region.delay_cs, 1));
  for (const std::vector<Box>& way : SplitChanges(region, max_parts)) {
    // Until its last part is drawn, a split frame shows the parts still to
    // come as they were: those with the fewest changes go last.
    std::vector<FrameRegion> subs;
    std::vector<std::size_t> changed;
    for (const Box& box : way) {
      subs.push_back(SubRegion(region, box));
      changed.push_back(ChangedPixels(subs.back()));
    }
    std::vector<std::size_t> order(subs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return changed[a] > changed[b]; });
    double cost = 0;
    std::size_t pending = 0;
    for (const std::size_t k : order) pending += changed[k];
    std::vector<EncodedRegion> parts;
    for (std::size_t j = 0; j < order.size(); ++j) {
      pending -= changed[order[j]];
      cost += pending_weight * static_cast<double>(pending);
      if (cost >= best_cost) break;
      const double room = best_cost - cost;
      const std::size_t limit = room > 1e15 ? SIZE_MAX : static_cast<std::size_t>(room);
      if (limit <= kImageOverhead + 1) {
        cost = best_cost;
        break;
      }
      parts.push_back(EncodeRegion(subs[order[j]], limit == SIZE_MAX ? SIZE_MAX : limit - kImageOverhead - 1));
      if (parts.back().image_data.empty()) {
        cost = best_cost;
        break;
      }
      cost += static_cast<double>(Cost(parts.back()));
    }
    if (cost < best_cost) {
      best_cost = cost;
      best = std::move(parts);
    }
  }
  // The single box also wins a tie.
  const std::size_t whole_limit =
      best_cost > 1e15 ? SIZE_MAX : static_cast<std::size_t>(std::max(best_cost - kImageOverhead, 0.0));
  EncodedRegion whole = EncodeRegion(region, whole_limit);
  if (!whole.image_data.empty()) best.assign(1, std::move(whole));
  return best;
}

}  // namespace ostrel::gif
