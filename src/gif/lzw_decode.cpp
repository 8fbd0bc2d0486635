#include "gif/lzw_decode.h"

#include <array>

#include "gif/sub_blocks.h"

namespace ostrel::gif {

bool DecodeLzwImageData(std::span<const std::uint8_t> image_data, std::size_t pixel_count,
                        std::vector<std::uint8_t>& indices) {
  constexpr std::uint32_t kMaxCodes = 4096;
  indices.resize(pixel_count);
  if (image_data.empty()) return false;
  const int min_code_size = image_data[0];
  if (min_code_size < 2 || min_code_size > 8) return false;
  const std::uint32_t clear_code = 1u << min_code_size;
  const std::uint32_t end_code = clear_code + 1;
  // Each code is its prefix's code plus one last index; its first index and
  // length let a string be written back to front straight into `indices`.
  std::array<std::uint16_t, kMaxCodes> prefix{};
  std::array<std::uint8_t, kMaxCodes> last{};
  std::array<std::uint8_t, kMaxCodes> first{};
  std::array<std::uint16_t, kMaxCodes> length{};
  for (std::uint32_t c = 0; c < clear_code; ++c) {
    last[c] = first[c] = static_cast<std::uint8_t>(c);
    length[c] = 1;
  }
  int width = min_code_size + 1;
  std::uint32_t next_code = end_code + 1;
  std::uint32_t previous = kMaxCodes;  // none since the last clear
  std::size_t out = 0;
  SubBlockReader reader(image_data.subspan(1));
  for (;;) {
    std::uint32_t code = 0;
    const SubBlockReader::Result read = reader.Next(width, code);
    if (read == SubBlockReader::Result::kEnd) return out == pixel_count;
    if (read == SubBlockReader::Result::kBroken) return false;
    if (code == clear_code) {
      width = min_code_size + 1;
      next_code = end_code + 1;
      previous = kMaxCodes;
      continue;
    }
    if (code == end_code) return out == pixel_count;
    std::uint32_t string = code;
    if (previous == kMaxCodes) {
      if (code >= clear_code) return false;
    } else if (next_code < kMaxCodes) {
      if (code > next_code) return false;
      // The new entry: the previous string plus the first index of this one
      // (of itself, when this code is the entry being made).
      prefix[next_code] = static_cast<std::uint16_t>(previous);
      first[next_code] = first[previous];
      last[next_code] = code == next_code ? first[previous] : first[code];
      length[next_code] = static_cast<std::uint16_t>(length[previous] + 1);
      ++next_code;
      if (next_code == (1u << width) && width < 12) ++width;
    } else if (code >= next_code) {
      return false;
    }
    const std::size_t n = length[string];
    if (n > pixel_count - out) return false;
    for (std::size_t k = n; k-- > 0;) {
      indices[out + k] = last[string];
      string = prefix[string];
    }
    out += n;
    previous = code;
  }
}

}  // namespace ostrel::gif
