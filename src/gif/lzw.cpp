#include "gif/lzw.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace ostrel::gif {
namespace {

constexpr int kMaxCodes = 4096;
constexpr int kHashBits = 14;
constexpr std::uint32_t kHashSize = 1u << kHashBits;

// Packs codes least significant bit first into 255-byte data sub-blocks.
class SubBlockWriter {
 public:
  explicit SubBlockWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void Put(std::uint32_t code, int width) {
    bits_ |= std::uint64_t{code} << count_;
    count_ += width;
    while (count_ >= 8) {
      block_[fill_++] = static_cast<std::uint8_t>(bits_);
      bits_ >>= 8;
      count_ -= 8;
      if (fill_ == 255) FlushBlock();
    }
  }
  void Finish() {
    if (count_ > 0) {
      block_[fill_++] = static_cast<std::uint8_t>(bits_);
      bits_ = 0;
      count_ = 0;
      if (fill_ == 255) FlushBlock();
    }
    FlushBlock();
    out_.push_back(0);
  }

 private:
  void FlushBlock() {
    if (fill_ == 0) return;
    out_.push_back(static_cast<std::uint8_t>(fill_));
    out_.insert(out_.end(), block_.begin(), block_.begin() + fill_);
    fill_ = 0;
  }

  std::vector<std::uint8_t>& out_;
  std::uint64_t bits_ = 0;
  int count_ = 0;
  std::array<std::uint8_t, 255> block_{};
  int fill_ = 0;
};

// String table: maps (prefix code, next index) to a code. Open addressing;
// each slot packs the 20-bit key and the 12-bit code into one word.
class StringTable {
 public:
  StringTable() { std::memset(slots_.data(), 0xFF, sizeof(slots_)); }
  // Empties only the slots in use: small pictures never fill the table, and
  // wiping all of it would cost them more than their coding.
  void Clear() {
    if (used_.size() * 16 > kHashSize) {
      std::memset(slots_.data(), 0xFF, sizeof(slots_));
    } else {
      for (const std::uint16_t slot : used_) slots_[slot] = kEmpty;
    }
    used_.clear();
  }
  // Returns the slot for `key`: either holding it or empty.
  std::uint32_t Find(std::uint32_t key) const {
    std::uint32_t slot = (key * 2654435761u) >> (32 - kHashBits);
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
    used_.push_back(static_cast<std::uint16_t>(slot));
  }

 private:
  // Never a real entry: a prefix is always below the code its extension gets.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::array<std::uint32_t, kHashSize> slots_;
  std::vector<std::uint16_t> used_;
};

}  // namespace

namespace {

enum class Outcome { kDone, kDoneFilled, kGaveUp };

Outcome Encode(std::span<const std::uint8_t> indices, int min_code_size, std::vector<std::uint8_t>& out,
               std::span<const std::uint8_t> alternatives, LzwClear clear, std::size_t byte_limit) {
  const std::size_t give_up_at = byte_limit > SIZE_MAX - out.size() ? SIZE_MAX : out.size() + byte_limit;
  min_code_size = std::clamp(min_code_size, 2, 8);
  out.push_back(static_cast<std::uint8_t>(min_code_size));
  SubBlockWriter writer(out);
  const std::uint32_t clear_code = 1u << min_code_size;
  const std::uint32_t end_code = clear_code + 1;
  int width = min_code_size + 1;
  std::uint32_t next_code = end_code + 1;
  thread_local StringTable table;
  table.Clear();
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

  writer.Put(clear_code, width);
  if (!indices.empty()) {
    std::uint32_t prefix = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
      std::uint32_t c = indices[i];
      std::uint32_t key = (prefix << 8) | c;
      std::uint32_t slot = table.Find(key);
      if (table.Has(slot)) {
        prefix = table.Code(slot);
        continue;
      }
      if (choices && alternatives[i] != c) {
        const std::uint32_t alt_key = (prefix << 8) | alternatives[i];
        const std::uint32_t alt_slot = table.Find(alt_key);
        if (table.Has(alt_slot)) {
          prefix = table.Code(alt_slot);
          continue;
        }
      }
      writer.Put(prefix, width);
      if (out.size() > give_up_at) return Outcome::kGaveUp;
      segment_bits += static_cast<std::uint64_t>(width);
      if (next_code < kMaxCodes) {
        table.Set(slot, key, static_cast<std::uint16_t>(next_code));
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
        width = min_code_size + 1;
        next_code = end_code + 1;
        full = false;
        segment_start = i;
        segment_bits = 0;
      }
      prefix = c;
    }
    writer.Put(prefix, width);
    // The decoder adds one more entry on reading that last code.
    if (next_code == (1u << width) && width < 12) ++width;
  }
  writer.Put(end_code, width);
  writer.Finish();
  if (out.size() > give_up_at) return Outcome::kGaveUp;
  return filled ? Outcome::kDoneFilled : Outcome::kDone;
}

}  // namespace

bool AppendLzwImageData(std::span<const std::uint8_t> indices, int min_code_size, std::vector<std::uint8_t>& out,
                        std::span<const std::uint8_t> alternatives, LzwClear clear) {
  return Encode(indices, min_code_size, out, alternatives, clear, SIZE_MAX) == Outcome::kDoneFilled;
}

bool AppendLzwImageDataWithin(std::size_t byte_limit, std::span<const std::uint8_t> indices, int min_code_size,
                              std::vector<std::uint8_t>& out, std::span<const std::uint8_t> alternatives,
                              LzwClear clear, bool& filled) {
  const Outcome outcome = Encode(indices, min_code_size, out, alternatives, clear, byte_limit);
  filled = outcome == Outcome::kDoneFilled;
  return outcome != Outcome::kGaveUp;
}

}  // namespace ostrel::gif
