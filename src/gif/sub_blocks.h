// The data sub-blocks of an image: codes packed least significant bit
// first into blocks of at most 255 bytes, each led by its length, the last
// followed by a zero-length block.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace ostrel::gif {

// Packs codes least significant bit first into 255-byte data sub-blocks.
class SubBlockWriter {
 public:
  explicit SubBlockWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // The whole bytes leave as one 8-byte store, whatever their number: a
  // loop over them would branch one way or the other at random, codes
  // being 9 to 12 bits. The store's bytes past the whole ones are zero and
  // the next store writes over them. Inlined: a call per string cost a
  // 1920x1080 photograph about 3 % more time (measured in turn).
  [[gnu::always_inline]] void Put(std::uint32_t code, int width) {
    bits_ |= std::uint64_t{code} << count_;
    count_ += width;
    StoreWord(bits_, block_.data() + fill_);
    fill_ += count_ >> 3;
    bits_ >>= count_ & ~7;
    count_ &= 7;
    if (fill_ >= 255) {
      FlushBlock(255);
      std::memmove(block_.data(), block_.data() + 255, fill_);
    }
  }
  void Finish() {
    if (count_ > 0) {
      block_[fill_++] = static_cast<std::uint8_t>(bits_);
      bits_ = 0;
      count_ = 0;
    }
    FlushBlock(fill_);
    out_.push_back(0);
  }

 private:
  static void StoreWord(std::uint64_t word, std::uint8_t* to) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(to, &word, sizeof(word));
    } else {
      for (int k = 0; k < 8; ++k) to[k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
  }
  // Writes the first `size` bytes as a sub-block and keeps the rest.
  void FlushBlock(std::size_t size) {
    if (size == 0) return;
    out_.push_back(static_cast<std::uint8_t>(size));
    out_.insert(out_.end(), block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(size));
    fill_ -= size;
  }

  std::vector<std::uint8_t>& out_;
  std::uint64_t bits_ = 0;
  int count_ = 0;  // bits in bits_, below 8 between calls
  // A block's bytes, and room for a store that starts at its last byte.
  std::array<std::uint8_t, 255 + 8> block_{};
  std::size_t fill_ = 0;
};

// Reads codes back from the sub-blocks that follow an image's minimum code
// size byte.
class SubBlockReader {
 public:
  enum class Result {
    kCode,
    kEnd,     // a zero-length block, or the data ends between blocks
    kBroken,  // the data ends inside a block
  };

  explicit SubBlockReader(std::span<const std::uint8_t> blocks) : data_(blocks) {}

  Result Next(int width, std::uint32_t& code) {
    while (count_ < width) {
      if (block_left_ == 0) {
        if (at_ >= data_.size() || data_[at_] == 0) return Result::kEnd;
        block_left_ = data_[at_++];
      }
      if (at_ >= data_.size()) return Result::kBroken;
      bits_ |= std::uint64_t{data_[at_++]} << count_;
      count_ += 8;
      --block_left_;
    }
    code = static_cast<std::uint32_t>(bits_) & ((1u << width) - 1);
    bits_ >>= width;
    count_ -= width;
    return Result::kCode;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
  std::size_t block_left_ = 0;
  std::uint64_t bits_ = 0;
  int count_ = 0;
};

}  // namespace ostrel::gif
