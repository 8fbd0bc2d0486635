#include "gif/lzw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "gif/exact_palette.h"
#include "gif/nearest_colour.h"
#include "gif/quantize.h"
#include "gif/sub_blocks.h"

namespace ostrel::gif {
namespace {

constexpr int kMaxCodes = 4096;

// String table: maps (prefix code, next index) to a code. Open addressing;
// each slot packs the 20-bit key and the 12-bit code into one word.
template <int kHashBits>
class StringTable {
  static constexpr std::uint32_t kHashSize = 1u << kHashBits;
 public:
  StringTable() { std::memset(slots_.data(), 0xFF, sizeof(slots_)); }
  // Empties only the slots in use: small pictures never fill the table, and
  // wiping all of it would cost them more than their coding.
  void Clear() {
    if (used_count_ * 16 > kHashSize) {
      std::memset(slots_.data(), 0xFF, sizeof(slots_));
    } else {
      for (std::size_t k = 0; k < used_count_; ++k) slots_[used_[k]] = kEmpty;
    }
    used_count_ = 0;
  }
  // Returns the slot for the string `prefix` + `index`: either holding it
  // or empty. The hash is the key's, (prefix << 8 | index) x kMultiplier,
  // as prefix x (kMultiplier << 8) + index x kMultiplier: the part that
  // waits on the code found for the pixel before is one multiplication
  // and one addition.
  std::uint32_t Find(std::uint32_t prefix, std::uint32_t index) const {
    const std::uint32_t key = (prefix << 8) | index;
    std::uint32_t slot = (prefix * (kMultiplier << 8) + index * kMultiplier) >> (32 - kHashBits);
    for (;;) {
      const std::uint32_t v = slots_[slot];
      if (v == kEmpty || (v >> 12) == key) return slot;
      slot = (slot + 1) & (kHashSize - 1);
    }
  }
  // The same, starting from a slot the caller's own hash of the string
  // gives (see StringHash): a hash that does not wait for the code of the
  // string before.
  std::uint32_t FindHashed(std::uint32_t hash, std::uint32_t key) const {
    std::uint32_t slot = hash >> (32 - kHashBits);
    for (;;) {
      const std::uint32_t v = slots_[slot];
      if (v == kEmpty || (v >> 12) == key) return slot;
      slot = (slot + 1) & (kHashSize - 1);
    }
  }
  bool Has(std::uint32_t slot) const { return slots_[slot] != kEmpty; }
  std::uint16_t Code(std::uint32_t slot) const { return static_cast<std::uint16_t>(slots_[slot] & 0xFFF); }
  void Set(std::uint32_t slot, std::uint32_t key, std::uint16_t code) {
    slots_[slot] = (key << 12) | code;
    used_[used_count_++] = static_cast<std::uint16_t>(slot);
  }

 private:
  // Never a real entry: a prefix is always below the code its extension gets.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static constexpr std::uint32_t kMultiplier = 2654435761u;
  std::array<std::uint32_t, kHashSize> slots_;
  // Every code gets at most one entry between clears: no bounds to check.
  std::array<std::uint16_t, kMaxCodes> used_;
  std::size_t used_count_ = 0;
};

// A hash of a string's indices, from that of the string without its last
// index: the coder carries it along, so the slot of each look-up is known
// without waiting for the code the look-up before found, and look-ups run
// side by side instead of one after the other.
constexpr std::uint32_t StringHash(std::uint32_t shorter, std::uint32_t index) {
  return (shorter + index) * 2654435761u;
}
// The hash of the empty string: not 0, or runs of index 0 would all hash
// to 0.
constexpr std::uint32_t kEmptyStringHash = 1;

// The variance of `count` pixels, summed over R, G, B; and the sum of the
// squared means of R, G, B in `mean_squares`.
float Spread(const Pixel* around, int count, float& mean_squares) {
  int sum[3] = {0, 0, 0};
  int squares = 0;
  for (int k = 0; k < count; ++k) {
    const int c[3] = {static_cast<int>(RedOf(around[k])), static_cast<int>(GreenOf(around[k])),
                      static_cast<int>(BlueOf(around[k]))};
    for (int j = 0; j < 3; ++j) {
      sum[j] += c[j];
      squares += c[j] * c[j];
    }
  }
  const float sums_squared = static_cast<float>(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
  mean_squares = sums_squared / static_cast<float>(count * count);
  return (static_cast<float>(squares) - sums_squared / static_cast<float>(count)) / static_cast<float>(count);
}

// The squared error pixel `i` may take on (see LossyMatch), from the
// variance of the pixel and its four neighbours: cheap, and it is asked once
// per code.
std::uint32_t Tolerance(const LossyMatch& lossy, std::size_t i) {
  const std::size_t w = static_cast<std::size_t>(lossy.width);
  const std::size_t x = i % w;
  const std::size_t n = lossy.pixels.size();
  // The pixel, then its row neighbours, then its column neighbours.
  Pixel around[5] = {lossy.pixels[i], 0, 0, 0, 0};
  int count = 1;
  if (x > 0) around[count++] = lossy.pixels[i - 1];
  if (x + 1 < w) around[count++] = lossy.pixels[i + 1];
  const int in_row = count;
  if (i >= w) around[count++] = lossy.pixels[i - w];
  if (i + w < n) around[count++] = lossy.pixels[i + w];
  float mean_squares = 0;
  float variance = Spread(around, count, mean_squares);
  if (!lossy.edges_mask) {
    // Across an edge the colours differ in one direction only: the row or
    // the column along it is as smooth as the area, and so is the error's
    // cost there. Texture differs both ways.
    float unused = 0;
    Pixel column[3] = {around[0], 0, 0};
    std::copy(around + in_row, around + count, column + 1);
    variance = std::min(Spread(around, in_row, unused), Spread(column, 1 + count - in_row, unused));
  }
  // SSIM's luminance term, 1 - d^2 / (2 mu^2 + C1) for an offset d on a
  // mean mu, may lose no more than its contrast term does: near black an
  // offset of a level or two already shows. Measured on a still desktop
  // with a dark wallpaper: 1.8 % more bytes, SSIM +0.0034; other
  // photographic recordings within 0.01 % of their bytes.
  const float dark = 0.5f * lossy.masking * (2 * mean_squares + LossyMatch::kDarkAllowance);
  const float allowed = std::min(lossy.masking * (variance + lossy.flat_allowance), dark);
  return allowed >= static_cast<float>(lossy.max_error) ? lossy.max_error : static_cast<std::uint32_t>(allowed);
}

// The codes that extend each code by one index, for finding a string that
// continues with a colour close to the pixel's own.
class StringChildren {
 public:
  static constexpr std::uint16_t kNone = 0xFFFF;
  static constexpr int kMaxLooked = 16;
  StringChildren() { first_.fill(kNone); }
  // Forgets every code below `next_code` (those in use since the last clear).
  void Clear(std::uint32_t next_code) { std::fill(first_.begin(), first_.begin() + next_code, kNone); }
  std::uint32_t IndexOf(std::uint16_t code) const { return index_[code]; }
  void Add(std::uint32_t prefix, std::uint8_t index, std::uint16_t code) {
    index_[code] = index;
    next_[code] = first_[prefix];
    first_[prefix] = code;
  }
  // The children of `prefix` (of the newest kMaxLooked) whose index shows a
  // colour within `max_error` of `colour`, with those distances; returns
  // how many.
  int Near(std::uint32_t prefix, Pixel colour, std::span<const Pixel> palette, std::uint32_t max_error,
           std::uint16_t* codes, std::uint32_t* errors) const {
    int count = 0;
    int looked = 0;
    for (std::uint16_t code = first_[prefix]; code != kNone && looked < kMaxLooked; code = next_[code], ++looked) {
      const std::uint8_t index = index_[code];
      if (index >= palette.size()) continue;
      const std::uint32_t e = SquaredDistance(colour, palette[index]);
      if (e <= max_error) {
        codes[count] = code;
        errors[count] = e;
        ++count;
      }
    }
    return count;
  }
  // The child of `prefix` whose index shows the colour nearest to `colour`
  // within `max_error` (and that distance), or kNone. Only the newest kMaxLooked children are
  // looked at: a short string can have a hundred, and the search runs once
  // per code.
  [[gnu::always_inline]] std::uint16_t Nearest(std::uint32_t prefix, Pixel colour, std::span<const Pixel> palette,
                                               std::uint32_t max_error, std::uint32_t& error) const {
    std::uint16_t best = kNone;
    std::uint32_t best_error = max_error + 1;
    int looked = 0;
    for (std::uint16_t code = first_[prefix]; code != kNone && looked < kMaxLooked; code = next_[code], ++looked) {
      const std::uint8_t index = index_[code];
      if (index >= palette.size()) continue;
      const std::uint32_t e = SquaredDistance(colour, palette[index]);
      if (e < best_error) {
        best_error = e;
        best = code;
      }
    }
    error = best_error;
    return best;
  }

 private:
  std::array<std::uint16_t, kMaxCodes> first_;
  std::array<std::uint16_t, kMaxCodes> next_;
  std::array<std::uint8_t, kMaxCodes> index_;
};

// The codes of the strings that repeat one index (c, cc, ccc, ...), per
// index: a table is closed under prefixes, so all of them up to the longest
// are there. A run of one colour (a page's margin, a blank line) is then
// matched by counting it instead of one look-up per pixel.
class RunStrings {
 public:
  // Every index, not only those below the clear code: an index out of
  // range then makes a wrong picture, as it would without this, rather than
  // a read of an empty list.
  void Reset() {
    for (std::uint32_t c = 0; c < codes_.size(); ++c) codes_[c].assign(1, static_cast<std::uint16_t>(c));
  }
  void Added(std::uint32_t prefix, std::uint32_t index, std::uint16_t code) {
    std::vector<std::uint16_t>& codes = codes_[index];
    if (codes.back() == prefix) codes.push_back(code);
  }
  // The longest run of `index` the table holds, in pixels.
  std::size_t Longest(std::uint32_t index) const { return codes_[index].size(); }
  std::uint16_t Code(std::uint32_t index, std::size_t length) const { return codes_[index][length - 1]; }
  // Those codes, shortest first.
  const std::uint16_t* Codes(std::uint32_t index) const { return codes_[index].data(); }

 private:
  std::array<std::vector<std::uint16_t>, 256> codes_;
};

// How many indices from `from` on repeat its own, counting at most `most`:
// eight at a time, as the runs worth counting are long.
std::size_t RepeatsFrom(std::span<const std::uint8_t> indices, std::size_t from, std::size_t most) {
  const std::uint8_t c = indices[from];
  const std::size_t end = most > indices.size() - from ? indices.size() : from + most;
  const std::uint64_t pattern = std::uint64_t{c} * 0x0101010101010101u;
  std::size_t j = from + 1;
  for (; j + 8 <= end; j += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, indices.data() + j, 8);
    const std::uint64_t differ = word ^ pattern;
    if (differ != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(differ) : std::countl_zero(differ);
      return j + static_cast<std::size_t>(bit / 8) - from;
    }
  }
  while (j < end && indices[j] == c) ++j;
  return j - from;
}

}  // namespace

namespace {

enum class Outcome { kDone, kDoneFilled, kGaveUp };

// The codes of one image's data, as every coder starts them (the minimum
// code size byte appended) and ends them.
struct CodeSpace {
  CodeSpace(int min_code_size, std::size_t byte_limit, std::vector<std::uint8_t>& out)
      : min_code_size(std::clamp(min_code_size, 2, 8)),
        clear_code(1u << this->min_code_size),
        first_width(this->min_code_size + 1),
        first_free_code(clear_code + 2),
        give_up_at(byte_limit > SIZE_MAX - out.size() ? SIZE_MAX : out.size() + byte_limit) {
    out.push_back(static_cast<std::uint8_t>(this->min_code_size));
  }
  // Writes the end code and the block terminator.
  Outcome End(SubBlockWriter& writer, int width, const std::vector<std::uint8_t>& out, bool filled) const {
    writer.Put(clear_code + 1, width);
    writer.Finish();
    if (out.size() > give_up_at) return Outcome::kGaveUp;
    return filled ? Outcome::kDoneFilled : Outcome::kDone;
  }
  const int min_code_size;
  const std::uint32_t clear_code;
  const int first_width;                // after each clear code
  const std::uint32_t first_free_code;  // after the clear and end codes
  const std::size_t give_up_at;         // the size of the output past which a trial gives up
};

// Where the coder reads each pixel's index: a list of indices.
struct IndexList {
  std::span<const std::uint8_t> indices;
  std::size_t size() const { return indices.size(); }
  std::uint32_t operator[](std::size_t i) const { return indices[i]; }
};

// Or pixels mapped through a cell table as they are read: no pass over the
// picture of its own, and the mapping's work hides in the coder's wait for
// each look-up.
struct CellIndexList {
  std::span<const Pixel> pixels;
  const std::uint8_t* by_cell;
  std::size_t size() const { return pixels.size(); }
  std::uint32_t operator[](std::size_t i) const { return by_cell[CellMap::CellOf(pixels[i])]; }
};

// The same where some cells hold entries too close together to share one:
// their pixels are looked up one by one.
struct CrowdedCellIndexList {
  std::span<const Pixel> pixels;
  const std::uint8_t* by_cell;
  NearestColour* nearest;
  std::size_t size() const { return pixels.size(); }
  std::uint32_t operator[](std::size_t i) const {
    const std::uint32_t cell = CellMap::CellOf(pixels[i]);
    return CellMap::EntryOf(pixels[i], cell, by_cell[cell], *nearest);
  }
};

// How many shorter strings the look-ahead tries at each code. Measured on
// screen recordings: 1 gives an editor 1.6 % and a terminal 1.5 % fewer
// bytes for 16 % more instructions; 2 saves them a further 0.3-0.5 % for as
// much again, but costs a recording of dialogs bytes; 4 and more save next
// to nothing more.
constexpr std::size_t kLookAheadStrings = 1;

// Lossy matching and look-ahead do not combine: the first changes which
// strings match, the second needs them fixed.
template <bool kLossy, bool kLookAhead, typename Indices>
Outcome Encode(Indices indices, int min_code_size, std::vector<std::uint8_t>& out,
               std::span<const std::uint8_t> alternatives, LzwClear clear, std::size_t byte_limit,
               const LossyMatch& lossy) {
  static_assert(!(kLossy && kLookAhead));
  const CodeSpace space(min_code_size, byte_limit, out);
  SubBlockWriter writer(out);
  const std::uint32_t clear_code = space.clear_code;
  int width = space.first_width;
  std::uint32_t next_code = space.first_free_code;
  thread_local StringTable<14> table;
  table.Clear();
  thread_local StringChildren children;
  if constexpr (kLossy) children.Clear(kMaxCodes);
  const bool choices = alternatives.size() == indices.size();

  // Adaptive clearing: bits per pixel while the table filled up, compared
  // with those of each later window of kWindow pixels.
  constexpr std::size_t kWindow = 8192;
  std::size_t segment_start = 0;     // first pixel since the last clear
  std::uint64_t segment_bits = 0;    // bits written since the last clear
  std::size_t full_at = 0;           // pixel where the table became full
  std::uint64_t full_bits = 0;       // bits written until then
  std::size_t window_start = 0;
  std::uint64_t window_bits = 0;
  bool full = false;
  bool filled = false;

  // Look-ahead: the string being matched, as the code of each of its
  // beginnings, and the walks from where a string cut short would leave
  // off. The walk that wins is where the next string goes on from.
  thread_local std::array<std::uint16_t, kMaxCodes + 1> walk_buffers[3];
  std::uint16_t* beginnings = walk_buffers[0].data();
  std::uint16_t* best_walk = walk_buffers[1].data();
  std::uint16_t* trial_walk = walk_buffers[2].data();
  std::size_t matched = 0;
  const std::size_t n = indices.size();
  // Runs are counted where the indices are a list (screen content); lossy
  // matching may leave a run early.
  constexpr bool kRuns = !kLossy && std::is_same_v<Indices, IndexList>;
  thread_local RunStrings runs;
  if constexpr (kRuns) runs.Reset();
  // How many pixels from `from` on repeat its index, as far as the table
  // holds such a run.
  const auto run_at = [&](std::size_t from) -> std::size_t {
    if constexpr (kRuns) {
      // Most strings (all, in dithered pictures) do not start a run.
      if (from + 1 >= n || indices[from + 1] != indices[from]) return 1;
      return RepeatsFrom(indices.indices, from, runs.Longest(indices[from]));
    } else {
      return 1;
    }
  };
  // The longest string the table holds that starts with each index: a
  // shorter string's successor that cannot run past the greedy one's need
  // not be walked (most of them, on screen content), which is what keeps
  // the look-ahead from costing a second walk over every pixel.
  thread_local std::array<std::uint16_t, kMaxCodes> length_of;
  thread_local std::array<std::uint8_t, kMaxCodes> first_of;
  thread_local std::array<std::uint16_t, 256> longest_from;
  if constexpr (kLookAhead) {
    for (std::uint32_t c = 0; c < clear_code; ++c) {
      length_of[c] = 1;
      first_of[c] = static_cast<std::uint8_t>(c);
    }
    longest_from.fill(1);
  }
  // The longest string the table knows from pixel `from` on, taking each
  // pixel's alternative where its own index does not continue it, as the
  // codes of its beginnings. Returns its length.
  auto walk = [&](std::size_t from, std::uint16_t* codes) {
    std::uint32_t code = indices[from];
    codes[0] = static_cast<std::uint16_t>(code);
    std::size_t j = from + 1;
    if constexpr (kRuns) {
      const std::size_t run = run_at(from);
      std::copy_n(runs.Codes(code), run, codes);
      code = codes[run - 1];
      j = from + run;
    }
    for (; j < n; ++j) {
      std::uint32_t s = table.Find(code, indices[j]);
      if (!table.Has(s)) {
        if (!choices || alternatives[j] == indices[j]) break;
        s = table.Find(code, alternatives[j]);
        if (!table.Has(s)) break;
      }
      code = table.Code(s);
      codes[j - from] = static_cast<std::uint16_t>(code);
    }
    return j - from;
  };

  writer.Put(clear_code, width);
  if (indices.size() > 0) {
    std::uint32_t prefix = indices[0];
    beginnings[0] = static_cast<std::uint16_t>(prefix);
    matched = 1;
    for (std::size_t i = 1; i < indices.size(); ++i) {
      std::uint32_t c = indices[i];
      std::uint32_t slot = table.Find(prefix, c);
      if (table.Has(slot)) {
        prefix = table.Code(slot);
        if constexpr (kLookAhead) beginnings[matched++] = static_cast<std::uint16_t>(prefix);
        continue;
      }
      if (choices && alternatives[i] != c) {
        const std::uint32_t alt_slot = table.Find(prefix, alternatives[i]);
        if (table.Has(alt_slot)) {
          prefix = table.Code(alt_slot);
          if constexpr (kLookAhead) beginnings[matched++] = static_cast<std::uint16_t>(prefix);
          continue;
        }
      }
      // The walk the next string starts from, when one was made: 0 if none.
      std::size_t walked = 0;
      if constexpr (kLookAhead) {
        if (matched > 1) {
          // Greedy sends the whole string; a shorter one wins when the
          // string after it runs further than the greedy one's successor.
          const std::size_t start = i - matched;
          walked = walk(i, best_walk);
          std::size_t reach = matched + walked;
          std::size_t take = matched;
          const std::size_t lowest = matched > kLookAheadStrings ? matched - kLookAheadStrings : 1;
          for (std::size_t k = matched - 1; k >= lowest && n - start > reach; --k) {
            if (k + longest_from[indices[start + k]] <= reach) continue;
            const std::size_t length = walk(start + k, trial_walk);
            if (k + length > reach) {
              reach = k + length;
              take = k;
              walked = length;
              std::swap(best_walk, trial_walk);
            }
          }
          if (take < matched) {
            i = start + take;
            c = indices[i];
            prefix = beginnings[take - 1];
            slot = table.Find(prefix, c);
          }
        }
      }
      if constexpr (kLossy) {
        const Pixel p = lossy.pixels[i];
        if (!(p & kSkipBit) && c < lossy.palette.size() && lossy.palette[c] != (p & 0xFFFFFF)) {
          // The neighbourhood is only looked at once a child is near enough
          // at all: most searches find none.
          std::uint32_t error = 0;
          const std::uint16_t near = children.Nearest(prefix, p, lossy.palette, lossy.max_error, error);
          if (near != StringChildren::kNone && error <= Tolerance(lossy, i)) {
            prefix = near;
            continue;
          }
        }
      }
      writer.Put(prefix, width);
      if (out.size() > space.give_up_at) return Outcome::kGaveUp;
      segment_bits += static_cast<std::uint64_t>(width);
      if (next_code < kMaxCodes) {
        // A string cut short may be followed by a pixel that continues it:
        // the decoder still gives that string a new code, which the coder
        // then never uses.
        if (!table.Has(slot)) {
          table.Set(slot, (prefix << 8) | c, static_cast<std::uint16_t>(next_code));
          if constexpr (kRuns) runs.Added(prefix, c, static_cast<std::uint16_t>(next_code));
          if constexpr (kLookAhead) {
            const std::uint16_t length = static_cast<std::uint16_t>(length_of[prefix] + 1);
            const std::uint8_t first = first_of[prefix];
            length_of[next_code] = length;
            first_of[next_code] = first;
            longest_from[first] = std::max(longest_from[first], length);
          }
        }
        if constexpr (kLossy) children.Add(prefix, static_cast<std::uint8_t>(c), static_cast<std::uint16_t>(next_code));
        ++next_code;
        if (next_code > (1u << width) && width < 12) ++width;
      }
      bool clear_now = false;
      if (next_code == kMaxCodes) {
        filled = true;
        if (clear == LzwClear::kAtOnce) {
          clear_now = true;
        } else if (!full) {
          full = true;
          full_at = i;
          full_bits = segment_bits;
          window_start = i;
          window_bits = segment_bits;
        } else if (i - window_start >= kWindow) {
          // Compare this window's bits per pixel with the filling phase's.
          const std::uint64_t bits = segment_bits - window_bits;
          const std::uint64_t pixels = i - window_start;
          const std::uint64_t fill_pixels = std::max<std::size_t>(full_at - segment_start, 1);
          if (bits * fill_pixels > full_bits * pixels) clear_now = true;
          window_start = i;
          window_bits = segment_bits;
        }
      }
      if (clear_now) {
        // Start afresh so the dictionary follows the picture.
        writer.Put(clear_code, width);
        table.Clear();
        if constexpr (kLossy) children.Clear(next_code);
        if constexpr (kLookAhead) longest_from.fill(1);
        if constexpr (kRuns) runs.Reset();
        width = space.first_width;
        next_code = space.first_free_code;
        full = false;
        segment_start = i;
        segment_bits = 0;
      }
      if (walked > 0 && !clear_now) {
        // Its codes are still in the table (the entry just added is not
        // among them, which only makes it a little shorter at worst).
        std::swap(beginnings, best_walk);
        matched = walked;
        prefix = beginnings[matched - 1];
        i += matched - 1;
        continue;
      }
      prefix = c;
      if constexpr (kLookAhead) {
        beginnings[0] = static_cast<std::uint16_t>(c);
        matched = 1;
        if constexpr (kRuns) {
          const std::size_t run = run_at(i);
          if (run > 1) {
            std::copy_n(runs.Codes(c), run, beginnings);
            matched = run;
            prefix = beginnings[run - 1];
            i += run - 1;
          }
        }
      } else if constexpr (kRuns) {
        const std::size_t run = run_at(i);
        if (run > 1) {
          prefix = runs.Code(c, run);
          i += run - 1;
        }
      }
    }
    writer.Put(prefix, width);
    // The decoder adds one more entry on reading that last code.
    if (next_code == (1u << width) && width < 12) ++width;
  }
  return space.End(writer, width, out, filled);
}

#if defined(__GNUC__) || defined(__clang__)
inline void Prefetch(const void* address) { __builtin_prefetch(address); }
#else
inline void Prefetch(const void*) {}
#endif

// Twice the slots of the other coders' table for the photographic coders: their
// look-ups no longer wait on each other, so a slot farther from the core
// costs little, and fewer collisions mean fewer mispredicted probes.
constexpr int kCellHashBits = 15;

// What the weighing coder keeps of the string it is choosing (see
// EncodeLossy): per length d of the greedy walk, the code and hash of its
// first d pixels; per offset, the pixel's own index and its tolerance (valid
// where its stamp is the string's); where the walk took substitutes, and
// the penalty after each.
struct Walked {
  std::array<std::uint16_t, kMaxCodes + 1> code;
  std::array<std::uint32_t, kMaxCodes + 1> hash;
  std::array<std::uint8_t, kMaxCodes + 2> index;
  std::array<std::uint32_t, kMaxCodes + 2> tolerance;
  std::array<std::size_t, kMaxCodes + 2> stamp;
  std::array<std::uint16_t, kMaxCodes + 1> substituted_at;
  std::array<float, kMaxCodes + 1> penalty_after;
};

// The tables of the photographic coders, which never run at once on one
// thread: on the heap, made on a thread's first photograph, so that threads
// that never code one do not carry a quarter of a megabyte of them each.
struct PhotoCoderState {
  StringTable<kCellHashBits> table;
  StringChildren children;
  Walked walked;
  // Gives `prefix` + `index` the next code, in `slot` (a string sent cut
  // short of a pixel that continues it is in the table already: the decoder
  // still uses a code up on it), and once the last code is taken, sends a
  // clear code and starts a fresh table.
  [[gnu::always_inline]] void AddString(std::uint32_t slot, std::uint32_t prefix, std::uint32_t index,
                                        const CodeSpace& space, SubBlockWriter& writer, std::uint32_t& next_code,
                                        int& width, bool& filled) {
    if (next_code < kMaxCodes) {
      if (!table.Has(slot)) {
        table.Set(slot, (prefix << 8) | index, static_cast<std::uint16_t>(next_code));
        children.Add(prefix, static_cast<std::uint8_t>(index), static_cast<std::uint16_t>(next_code));
      }
      ++next_code;
      if (next_code > (1u << width) && width < 12) ++width;
    }
    if (next_code == kMaxCodes) {
      filled = true;
      writer.Put(space.clear_code, width);
      table.Clear();
      children.Clear(next_code);
      width = space.first_width;
      next_code = space.first_free_code;
    }
  }
  // This thread's, with empty tables for a new image.
  static PhotoCoderState& ForNewImage() {
    thread_local std::unique_ptr<PhotoCoderState> state;
    if (!state) state = std::make_unique<PhotoCoderState>();
    state->table.Clear();
    state->children.Clear(kMaxCodes);
    return *state;
  }
};

// How the lossy coder weighs a substitute's error against the pixels its
// string gains: a string is worth one pixel more for each substitute, less
// kErrorWeight x (the error it adds to that of the pixel's own entry) /
// (what the pixel's neighbourhood masks). A string that runs on only by
// taking far colours then stops before them, and the next string starts
// on the pixel's own entry. Taking every substitute the tolerance allows
// cost a still photograph about 5 % more bytes at the same SSIM; 2 saved
// part of that, 4 and 8 all of it.
constexpr float kErrorWeight = 8.0f;
// How far the lossy coder looks for a longer string: at the last kLookBack
// pixels of the string the greedy walk found, up to kBranches other near
// children are followed. Taking the nearest child alone often ends a string
// at the next pixel where a child a little further off would have run on.
// A search at every pixel of the string saved little more than one at its
// last two, for twice the time.
constexpr std::size_t kLookBack = 2;
constexpr int kBranches = 4;
// Where the search finds nothing, it is not worth its time: on photographs
// about one string in ten runs further by it; on a synthetic 1920x1080
// frame of smooth fields and fine noise, 10 in 264,090. Below kMinFoundRate
// (over about the last 1 / kFoundRateStep searches) only one string in
// kProbeEvery is searched.
constexpr float kMinFoundRate = 0.01f;
constexpr float kFoundRateStep = 1.0f / 64;
constexpr std::size_t kProbeEvery = 16;

// The lossy coder, one string at a time: from the string's first pixel it
// follows the table greedily, taking the pixel's own index where a child
// holds it, else the nearest child within the tolerance. Then it tries
// other near children near that walk's end, and sends the string (a walk
// or a beginning of one) that scores best (see kErrorWeight). `index_at(i)`
// gives pixel i's own index; `alternatives` as in AppendLzwImageData. Its
// table is found by a hash of each string's indices (StringHash), which
// does not wait for the code the look-up before found: the look-ups of a
// string's pixels overlap instead of each waiting out the one before (about
// half the coder's time on a 1920x1080 photograph). It clears the table
// as soon as it fills.
template <bool kChoices, typename IndexAt>
Outcome EncodeLossy(IndexAt index_at, std::span<const std::uint8_t> alternatives, std::size_t n,
                    int min_code_size, std::vector<std::uint8_t>& out, std::size_t byte_limit,
                    const LossyMatch& lossy) {
  const CodeSpace space(min_code_size, byte_limit, out);
  SubBlockWriter writer(out);
  int width = space.first_width;
  std::uint32_t next_code = space.first_free_code;
  PhotoCoderState& state = PhotoCoderState::ForNewImage();
  StringTable<kCellHashBits>& table = state.table;
  StringChildren& children = state.children;
  bool filled = false;
  const bool choices = kChoices && alternatives.size() == n;
  const std::size_t row_ahead = static_cast<std::size_t>(lossy.width) + 64;

  // The string being chosen starts at pixel `start`; `walked` holds its
  // walk (of its pixels' own indices, the first `known` are read).
  Walked& walked = state.walked;
  // Stamps go on rising from call to call, so the array is never cleared.
  thread_local std::size_t stamp_base = 0;
  const std::size_t stamp_of_call = stamp_base + 1;
  stamp_base += n + 1;
  std::size_t start = 0;
  std::size_t known = 0;
  const auto index_from = [&](std::size_t d) -> std::uint32_t {
    if (d >= known) {
      walked.index[d] = static_cast<std::uint8_t>(index_at(start + d));
      known = d + 1;
    }
    return walked.index[d];
  };
  const auto tolerance_at = [&](std::size_t d) -> std::uint32_t {
    if (walked.stamp[d] != stamp_of_call + start) {
      walked.stamp[d] = stamp_of_call + start;
      walked.tolerance[d] = Tolerance(lossy, start + d);
    }
    return walked.tolerance[d];
  };
  // Whether pixel `start + d` may take another entry than its own, `c`.
  const auto inexact = [&](std::size_t d, std::uint32_t c) {
    const Pixel p = lossy.pixels[start + d];
    return !(p & kSkipBit) && c < lossy.palette.size() && lossy.palette[c] != (p & 0xFFFFFF);
  };
  // What taking a child of squared error `error` for pixel `start + d`
  // (own index `c`) costs the string's score.
  const auto penalty_of = [&](std::size_t d, std::uint32_t c, std::uint32_t error) {
    const std::uint32_t own = SquaredDistance(lossy.pixels[start + d], lossy.palette[c]);
    const float added = error > own ? static_cast<float>(error - own) : 0.0f;
    return kErrorWeight * added / (static_cast<float>(tolerance_at(d)) + 1.0f);
  };
  // The child of `code` that pixel `start + d` (own index `c`, no child of
  // its own) may take instead, with its error; kNone if none.
  const auto substitute = [&](std::uint32_t code, std::size_t d, std::uint32_t c,
                              std::uint32_t& error) -> std::uint16_t {
    if (!inexact(d, c)) return StringChildren::kNone;
    // Tolerance reads the row below, which the coder has not reached:
    // it is asked for a few strings ahead.
    Prefetch(lossy.pixels.data() + std::min(n - 1, start + d + row_ahead));
    // The neighbourhood is only looked at once a child is near enough at
    // all: most searches find none.
    const std::uint16_t near = children.Nearest(code, lossy.pixels[start + d], lossy.palette, lossy.max_error, error);
    if (near == StringChildren::kNone || error > tolerance_at(d)) return StringChildren::kNone;
    return near;
  };
  // The child of `code` that continues it with pixel `start + d`'s own
  // index (or its alternative), and its hash; kNone if none.
  const auto child = [&](std::uint32_t code, std::uint32_t hash, std::size_t d, std::uint32_t c,
                         std::uint32_t& longer) -> std::uint32_t {
    longer = StringHash(hash, c);
    std::uint32_t slot = table.FindHashed(longer, (code << 8) | c);
    if (!table.Has(slot) && choices && alternatives[start + d] != c) {
      const std::uint32_t a = alternatives[start + d];
      longer = StringHash(hash, a);
      slot = table.FindHashed(longer, (code << 8) | a);
    }
    return table.Has(slot) ? table.Code(slot) : StringChildren::kNone;
  };

  // The best string so far: its length, code, hash and score. A string's
  // score only drops where it takes a substitute, so it is compared there
  // and where a walk ends.
  std::size_t best_length = 0;
  std::uint32_t best_code = 0;
  std::uint32_t best_hash = 0;
  float best_score = 0;
  const auto consider = [&](std::size_t d, std::uint32_t code, std::uint32_t hash, float penalty) {
    const float score = static_cast<float>(d) - penalty;
    if (score > best_score) {
      best_score = score;
      best_length = d;
      best_code = code;
      best_hash = hash;
    }
  };
  // A walk from the string `code` (hash `hash`, penalty `penalty`) covering
  // the first d pixels, as far as the table lets it run, not kept.
  const auto branch = [&](std::uint32_t code, std::uint32_t hash, std::size_t d, float penalty) {
    while (start + d < n) {
      const std::uint32_t c = index_from(d);
      std::uint32_t longer = 0;
      const std::uint32_t next = child(code, hash, d, c, longer);
      if (next != StringChildren::kNone) {
        code = next;
        hash = longer;
      } else {
        std::uint32_t error = 0;
        const std::uint16_t near = substitute(code, d, c, error);
        if (near == StringChildren::kNone) break;
        consider(d, code, hash, penalty);
        penalty += penalty_of(d, c, error);
        code = near;
        hash = StringHash(hash, children.IndexOf(near));
      }
      ++d;
    }
    consider(d, code, hash, penalty);
  };

  writer.Put(space.clear_code, width);
  // The share of searched strings where a branch ran further than the
  // greedy walk, as a moving average, and the strings sent.
  float found_rate = 1.0f;
  std::size_t strings = 0;
  // The first pixel's index of the next string, when the string before read it.
  std::uint32_t next_root = n > 0 ? index_at(0) : 0;
  while (start < n) {
    // Searched while searches lately found longer strings often enough;
    // else only one string in kProbeEvery, to notice when they would again.
    const bool search = found_rate >= kMinFoundRate || strings % kProbeEvery == 0;
    ++strings;
    // The greedy walk; its steps are kept where a search will start from them.
    std::uint32_t code = next_root;
    std::uint32_t hash = StringHash(kEmptyStringHash, code);
    float penalty = 0;
    int substitutes = 0;
    std::size_t d = 1;
    best_score = 0;
    const std::size_t left = n - start;
    // Where the walk's own string extended by the pixel it stopped at would
    // go, and that pixel's index.
    std::uint32_t free_slot = 0;
    std::uint32_t stop_index = 0;
    const auto greedy = [&](auto keep) {
      constexpr bool kKeep = decltype(keep)::value;
      if constexpr (kKeep) walked.index[0] = static_cast<std::uint8_t>(code);
      for (;; ++d) {
        if constexpr (kKeep) {
          walked.code[d] = static_cast<std::uint16_t>(code);
          walked.hash[d] = hash;
        }
        if (d >= left) break;
        const std::uint32_t c = index_at(start + d);
        if constexpr (kKeep) walked.index[d] = static_cast<std::uint8_t>(c);
        std::uint32_t longer = StringHash(hash, c);
        const std::uint32_t slot = table.FindHashed(longer, (code << 8) | c);
        if (table.Has(slot)) [[likely]] {
          code = table.Code(slot);
          hash = longer;
          continue;
        }
        free_slot = slot;
        stop_index = c;
        if (choices) {
          const std::uint32_t next = child(code, hash, d, c, longer);
          if (next != StringChildren::kNone) {
            code = next;
            hash = longer;
            continue;
          }
        }
        std::uint32_t error = 0;
        const std::uint16_t near = substitute(code, d, c, error);
        if (near == StringChildren::kNone) break;
        consider(d, code, hash, penalty);
        penalty += penalty_of(d, c, error);
        if constexpr (kKeep) {
          walked.substituted_at[substitutes] = static_cast<std::uint16_t>(d);
          walked.penalty_after[substitutes] = penalty;
          ++substitutes;
        }
        code = near;
        hash = StringHash(hash, children.IndexOf(near));
      }
    };
    if (search) {
      greedy(std::true_type{});
    } else {
      greedy(std::false_type{});
    }
    const std::size_t reached = d;
    // Unkept, no index is known; branches read them.
    known = !search ? 0 : start + d < n ? d + 1 : d;
    consider(reached, code, hash, penalty);
    // Other near children where the walk's last pixels were taken.
    int branches = search ? kBranches : 0;
    const std::size_t lowest = reached > kLookBack ? reached - kLookBack : 1;
    for (d = reached - 1; d >= lowest && branches > 0; --d) {
      const std::uint32_t c = walked.index[d];
      if (!inexact(d, c)) continue;
      std::uint16_t codes[StringChildren::kMaxLooked];
      std::uint32_t errors[StringChildren::kMaxLooked];
      const int count = children.Near(walked.code[d], lossy.pixels[start + d], lossy.palette, lossy.max_error,
                                      codes, errors);
      if (count == 0) continue;
      // The penalty of the walk's first d pixels.
      int k = substitutes;
      while (k > 0 && walked.substituted_at[k - 1] >= d) --k;
      const float before = k > 0 ? walked.penalty_after[k - 1] : 0.0f;
      // Nearest first (error, then code); the walk's own child is not
      // walked again.
      std::uint64_t nearest_first[StringChildren::kMaxLooked];
      for (int j = 0; j < count; ++j) nearest_first[j] = std::uint64_t{errors[j]} << 16 | codes[j];
      std::sort(nearest_first, nearest_first + count);
      const std::uint32_t allowed = tolerance_at(d);
      for (int j = 0; j < count && branches > 0; ++j) {
        const auto error = static_cast<std::uint32_t>(nearest_first[j] >> 16);
        const auto other = static_cast<std::uint16_t>(nearest_first[j] & 0xFFFF);
        if (error > allowed) break;
        if (other == walked.code[d + 1]) continue;
        --branches;
        branch(other, StringHash(walked.hash[d], children.IndexOf(other)), d + 1,
               before + penalty_of(d, c, error));
      }
    }
    if (search) found_rate += ((best_length > reached ? 1.0f : 0.0f) - found_rate) * kFoundRateStep;
    writer.Put(best_code, width);
    if (out.size() > space.give_up_at) return Outcome::kGaveUp;
    if (start + best_length >= n) break;
    // The next string's first index: read by the walk or a branch, or (a
    // walk cut short, unkept) not yet.
    const std::uint32_t c = best_length == reached ? stop_index
                            : search              ? index_from(best_length)
                                                  : index_at(start + best_length);
    start += best_length;
    next_root = c;
    const std::uint32_t slot = best_length == reached && best_code == code
                                   ? free_slot
                                   : table.FindHashed(StringHash(best_hash, c), (best_code << 8) | c);
    state.AddString(slot, best_code, c, space, writer, next_code, width, filled);
  }
  if (next_code == (1u << width) && width < 12) ++width;
  return space.End(writer, width, out, filled);
}

template <typename Indices>
Outcome EncodeEither(Indices indices, int min_code_size, std::vector<std::uint8_t>& out,
                     std::span<const std::uint8_t> alternatives, LzwClear clear, std::size_t byte_limit,
                     const LossyMatch& lossy, LzwParse parse = LzwParse::kGreedy) {
  if (lossy.On() && lossy.pixels.size() == indices.size()) {
    if (lossy.weigh)
      return EncodeLossy<true>([&](std::size_t i) { return indices[i]; }, alternatives, indices.size(),
                               min_code_size, out, byte_limit, lossy);
    return Encode<true, false>(indices, min_code_size, out, alternatives, clear, byte_limit, lossy);
  }
  if (parse == LzwParse::kLookAhead)
    return Encode<false, true>(indices, min_code_size, out, alternatives, clear, byte_limit, lossy);
  return Encode<false, false>(indices, min_code_size, out, alternatives, clear, byte_limit, lossy);
}


// A pixel's cell (CellMap::CellOf, skip bit aside) as the sum of two
// look-ups in one table (128.5 KB, made once): green and blue's shares of
// the index added, by green x 256 + blue, then red's share by red. The
// photographic coder finds a cell per pixel, so each instruction there
// counts.
constexpr std::size_t kRedCellParts = std::size_t{1} << 16;
const std::uint16_t* PixelCellParts() {
  static const std::vector<std::uint16_t> parts = [] {
    std::vector<std::uint16_t> sums(kRedCellParts + 256);
    for (std::uint32_t v = 0; v < kRedCellParts; ++v)
      sums[v] = static_cast<std::uint16_t>(CellMap::kCellPart[1][v >> 8] + CellMap::kCellPart[2][v & 0xFFu]);
    for (std::uint32_t v = 0; v < 256; ++v) sums[kRedCellParts + v] = CellMap::kCellPart[0][v];
    return sums;
  }();
  return parts.data();
}


// A pixel's index through a cell map (CellMap::CellOf and EntryOf, with
// PixelCellParts' look-ups).
template <bool kCrowded>
struct CellIndex {
  const std::uint8_t* by_cell;
  const std::uint16_t* cell_parts;
  NearestColour* nearest;
  std::uint32_t operator()(Pixel p) const {
    // Testing the skip bit costs two instructions a pixel; looking a
    // skipped pixel's cell up as well cost more where boxes hold many
    // (a scrolled page's pictures: 0.6 % of the clip's instructions).
    const std::uint32_t cell =
        (p & kSkipBit) ? CellMap::kSkippedCell
                       : std::uint32_t{cell_parts[kRedCellParts + ((p >> 16) & 0xFFu)]} + cell_parts[p & 0xFFFFu];
    if constexpr (kCrowded) {
      return CellMap::EntryOf(p, cell, by_cell[cell], *nearest);
    } else {
      return by_cell[cell];
    }
  }
};

// The lossy coder of pictures mapped through a cell table, on its own: it is
// the photographic path, where nearly every pixel is a look-up that hits.
// Its table is found by a hash of each string's indices (StringHash), which
// does not wait for the code the look-up before found: the look-ups of a
// string's pixels overlap instead of each waiting out the one before (about
// half the coder's time on a 1920x1080 photograph).
template <bool kCrowded>
[[gnu::noinline]] Outcome EncodeCellsLossy(std::span<const Pixel> pixels, const CellMap& cells,
                                           NearestColour& nearest, int min_code_size, std::vector<std::uint8_t>& out,
                                           std::size_t byte_limit, const LossyMatch& lossy) {
  const CodeSpace space(min_code_size, byte_limit, out);
  SubBlockWriter writer(out);
  int width = space.first_width;
  std::uint32_t next_code = space.first_free_code;
  PhotoCoderState& state = PhotoCoderState::ForNewImage();
  StringTable<kCellHashBits>& table = state.table;
  StringChildren& children = state.children;
  bool filled = false;
  const CellIndex<kCrowded> index_of{cells.ByCell().data(), PixelCellParts(), &nearest};
  const std::size_t n = pixels.size();
  const std::size_t row_ahead = static_cast<std::size_t>(lossy.width) + 64;
  writer.Put(space.clear_code, width);
  if (n > 0) {
    std::uint32_t prefix = index_of(pixels[0]);
    std::uint32_t hash = StringHash(kEmptyStringHash, prefix);
    std::size_t i = 1;
    while (i < n) {
      const std::uint32_t c = index_of(pixels[i]);
      const std::uint32_t longer = StringHash(hash, c);
      const std::uint32_t slot = table.FindHashed(longer, (prefix << 8) | c);
      if (table.Has(slot)) [[likely]] {
        prefix = table.Code(slot);
        hash = longer;
        ++i;
        continue;
      }
      // Tolerance reads the row below, which the coder has not reached:
      // it is asked for a few strings ahead.
      Prefetch(pixels.data() + std::min(n - 1, i + row_ahead));
      const Pixel p = pixels[i];
      if (!(p & kSkipBit) && c < lossy.palette.size() && lossy.palette[c] != (p & 0xFFFFFF)) {
        std::uint32_t error = 0;
        const std::uint16_t near = children.Nearest(prefix, p, lossy.palette, lossy.max_error, error);
        if (near != StringChildren::kNone && error <= Tolerance(lossy, i)) {
          prefix = near;
          hash = StringHash(hash, children.IndexOf(near));
          ++i;
          continue;
        }
      }
      writer.Put(prefix, width);
      if (out.size() > space.give_up_at) return Outcome::kGaveUp;
      state.AddString(slot, prefix, c, space, writer, next_code, width, filled);
      prefix = c;
      hash = StringHash(kEmptyStringHash, c);
      ++i;
    }
    writer.Put(prefix, width);
    if (next_code == (1u << width) && width < 12) ++width;
  }
  return space.End(writer, width, out, filled);
}

// The weighing lossy coder (EncodeLossy) of pictures mapped through a cell
// table: photographs that stay on screen.
template <bool kCrowded>
Outcome EncodeCellsWeighed(std::span<const Pixel> pixels, const CellMap& cells, NearestColour& nearest,
                           int min_code_size, std::vector<std::uint8_t>& out, std::size_t byte_limit,
                           const LossyMatch& lossy) {
  const CellIndex<kCrowded> index_of{cells.ByCell().data(), PixelCellParts(), &nearest};
  return EncodeLossy<false>([&](std::size_t i) { return index_of(pixels[i]); }, {}, pixels.size(), min_code_size,
                            out, byte_limit, lossy);
}

}  // namespace

bool AppendLzwImageData(std::span<const std::uint8_t> indices, int min_code_size, std::vector<std::uint8_t>& out,
                        std::span<const std::uint8_t> alternatives, LzwClear clear, const LossyMatch& lossy,
                        LzwParse parse) {
  return EncodeEither(IndexList{indices}, min_code_size, out, alternatives, clear, SIZE_MAX, lossy, parse) ==
         Outcome::kDoneFilled;
}

bool AppendLzwImageDataWithin(std::size_t byte_limit, std::span<const std::uint8_t> indices, int min_code_size,
                              std::vector<std::uint8_t>& out, std::span<const std::uint8_t> alternatives,
                              LzwClear clear, bool& filled, const LossyMatch& lossy, LzwParse parse) {
  const Outcome outcome =
      EncodeEither(IndexList{indices}, min_code_size, out, alternatives, clear, byte_limit, lossy, parse);
  filled = outcome == Outcome::kDoneFilled;
  return outcome != Outcome::kGaveUp;
}

bool AppendLzwCellDataWithin(std::size_t byte_limit, std::span<const Pixel> pixels, const CellMap& cells,
                             NearestColour& nearest, int min_code_size, std::vector<std::uint8_t>& out,
                             bool& filled, const LossyMatch& lossy) {
  const bool lossy_on = lossy.On() && lossy.pixels.size() == pixels.size();
  const Outcome outcome =
      lossy_on && lossy.weigh && cells.AnyCrowded()
          ? EncodeCellsWeighed<true>(pixels, cells, nearest, min_code_size, out, byte_limit, lossy)
      : lossy_on && lossy.weigh
          ? EncodeCellsWeighed<false>(pixels, cells, nearest, min_code_size, out, byte_limit, lossy)
      : lossy_on && cells.AnyCrowded()
          ? EncodeCellsLossy<true>(pixels, cells, nearest, min_code_size, out, byte_limit, lossy)
      : lossy_on ? EncodeCellsLossy<false>(pixels, cells, nearest, min_code_size, out, byte_limit, lossy)
      : cells.AnyCrowded()
          ? EncodeEither(CrowdedCellIndexList{pixels, cells.ByCell().data(), &nearest}, min_code_size, out, {},
                         LzwClear::kAtOnce, byte_limit, lossy)
          : EncodeEither(CellIndexList{pixels, cells.ByCell().data()}, min_code_size, out, {}, LzwClear::kAtOnce,
                         byte_limit, lossy);
  filled = outcome == Outcome::kDoneFilled;
  return outcome != Outcome::kGaveUp;
}

}  // namespace ostrel::gif
