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
  // Every string a code stands for has been written out whole before: the
  // previous code's string followed by the first index of the next one. A
  // code is thus where its string starts in `indices` and how long it is,
  // and decoding it copies those indices forward (overlapping its source
  // when a code is used as soon as it is made, which a copy index by index
  // in order gets right). Roots are their own index.
  std::array<std::size_t, kMaxCodes> start{};
  std::array<std::uint16_t, kMaxCodes> length{};
  int width = min_code_size + 1;
  std::uint32_t next_code = end_code + 1;
  std::uint32_t previous = kMaxCodes;  // none since the last clear
  std::size_t previous_start = 0;
  std::size_t out = 0;
  SubBlockReader reader(image_data.subspan(1));
  std::uint8_t* const to = indices.data();
  const auto length_of = [&](std::uint32_t code) -> std::size_t { return code < clear_code ? 1 : length[code]; };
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
    if (previous == kMaxCodes) {
      if (code >= clear_code) return false;
    } else if (next_code < kMaxCodes) {
      if (code > next_code) return false;
      // The new entry: the previous string plus the first index of this
      // one, which follows it in `indices`.
      start[next_code] = previous_start;
      length[next_code] = static_cast<std::uint16_t>(length_of(previous) + 1);
      ++next_code;
      if (next_code == (1u << width) && width < 12) ++width;
    } else if (code >= next_code) {
      return false;
    }
    const std::size_t n = length_of(code);
    if (n > pixel_count - out) return false;
    if (code < clear_code) {
      to[out] = static_cast<std::uint8_t>(code);
    } else {
      const std::uint8_t* from = to + start[code];
      for (std::size_t k = 0; k < n; ++k) to[out + k] = from[k];
    }
    previous_start = out;
    out += n;
    previous = code;
  }
}

}  // namespace ostrel::gif
