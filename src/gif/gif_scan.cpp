/*
 * Walks the block structure of a GIF without decoding pixels, noting after each complete image how
 * much of the input can be kept. Reader counts the bytes it hands out, and that count serves as
 * the file offset. The scan stops at the first short read or unexpected byte and returns what was
 * noted so far, so a cut-off tail needs no separate handling.
 */
#include "gif/gif_scan.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ostrel::gif {
namespace {

// Buffered reading with a count of the bytes taken.
class Reader {
 public:
  explicit Reader(const ByteSource& source) : source_(source), buffer_(std::size_t{1} << 16) {}

  bool Byte(std::uint8_t& out) {
    if (at_ == end_ && !Refill()) return false;
    out = buffer_[at_++];
    ++offset_;
    return true;
  }
  // A skip may run across several refills. When the input ends early, the offset still includes
  // the bytes passed.
  bool Skip(std::size_t count) {
    while (count > 0) {
      if (at_ == end_ && !Refill()) return false;
      const std::size_t n = std::min(count, end_ - at_);
      at_ += n;
      offset_ += n;
      count -= n;
    }
    return true;
  }
  bool Bytes(std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!Byte(out[i])) return false;
    }
    return true;
  }
  std::uint64_t offset() const { return offset_; }

 private:
  // Called only once the buffer is used up, so overwriting it loses nothing. A source that gives 0
  // bytes ends the input.
  bool Refill() {
    at_ = 0;
    end_ = source_(buffer_.data(), buffer_.size());
    return end_ > 0;
  }

  // Held by reference, so the source must outlive the Reader.
  const ByteSource& source_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0, end_ = 0;
  std::uint64_t offset_ = 0;
};

// Bit 7 tells whether a table is present, and the low three bits n give 2^(n+1) entries of 3
// bytes: 0xF7 gives 3 << 8 = 768 bytes.
std::size_t TableBytes(std::uint8_t packed) { return (packed & 0x80) != 0 ? std::size_t{3} << ((packed & 7) + 1) : 0; }

// Data sub-blocks up to and including the zero-length terminator.
bool SkipSubBlocks(Reader& in) {
  for (;;) {
    std::uint8_t size = 0;
    if (!in.Byte(size)) return false;
    if (size == 0) return true;
    if (!in.Skip(size)) return false;
  }
}

}  // namespace

GifScan ScanGif(const ByteSource& source) {
  GifScan scan;
  Reader in(source);
  std::uint8_t head[13];
  if (!in.Bytes(head, sizeof(head))) return scan;
  if (std::memcmp(head, "GIF87a", 6) != 0 && std::memcmp(head, "GIF89a", 6) != 0) return scan;
  // Sizes are stored low byte first: 0x40 0x01 is 320.
  const unsigned width = head[6] | (head[7] << 8), height = head[8] | (head[9] << 8);
  if (width == 0 || height == 0) return scan;
  if (!in.Skip(TableBytes(head[10]))) return scan;
  scan.is_gif = true;
  scan.whole_length = in.offset();
  for (;;) {
    std::uint8_t introducer = 0;
    if (!in.Byte(introducer)) return scan;
    if (introducer == 0x3B) {
      scan.has_trailer = true;
      return scan;
    }
    if (introducer == 0x21) {
      std::uint8_t label = 0;
      if (!in.Byte(label) || !SkipSubBlocks(in)) return scan;
      // The header's own extensions (loop, comment) belong to it.
      if (scan.images == 0) scan.whole_length = in.offset();
      continue;
    }
    if (introducer != 0x2C) return scan;  // not a block: what follows is not ours
    std::uint8_t descriptor[9];
    std::uint8_t min_code_size = 0;
    if (!in.Bytes(descriptor, sizeof(descriptor)) || !in.Skip(TableBytes(descriptor[8])) ||
        !in.Byte(min_code_size)) {
      return scan;
    }
    if (min_code_size < 2 || min_code_size > 8) return scan;  // no decoder takes it
    if (!SkipSubBlocks(in)) return scan;
    ++scan.images;
    scan.whole_length = in.offset();
  }
}

GifScan ScanGif(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  return ScanGif([&](std::uint8_t* out, std::size_t size) {
    // `at` never passes the end, so the subtraction cannot wrap. At the end n is 0, which Refill
    // takes as end of input.
    const std::size_t n = std::min(size, bytes.size() - at);
    if (n > 0) std::memcpy(out, bytes.data() + at, n);
    at += n;
    return n;
  });
}

}  // namespace ostrel::gif
