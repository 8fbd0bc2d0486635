#include "gif/lzw_reindex.h"

#include <array>

namespace ostrel::gif {

bool ReindexLzwImageData(std::span<const std::uint8_t> image_data, std::span<const std::uint8_t> new_index,
                         std::vector<std::uint8_t>& out) {
  constexpr std::uint32_t kMaxCodes = 4096;
  out.clear();
  if (image_data.empty()) return false;
  const int min_code_size = image_data[0];
  if (min_code_size < 2 || min_code_size > 8) return false;
  const std::uint32_t clear_code = 1u << min_code_size;
  const std::uint32_t end_code = clear_code + 1;
  if (new_index.size() < clear_code) return false;
  for (std::uint32_t i = 0; i < clear_code; ++i)
    if (new_index[i] >= clear_code) return false;
  out.push_back(image_data[0]);

  // Code widths follow the string table's size, as a decoder tracks it; the
  // table's contents do not matter here.
  int width = min_code_size + 1;
  std::uint32_t next_code = end_code + 1;
  bool after_clear = true;
  std::uint64_t in_bits = 0, out_bits = 0;
  int in_count = 0, out_count = 0;
  std::size_t at = 1, block_left = 0;
  std::array<std::uint8_t, 255> block{};
  std::size_t fill = 0;
  const auto flush_block = [&] {
    if (fill == 0) return;
    out.push_back(static_cast<std::uint8_t>(fill));
    out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(fill));
    fill = 0;
  };
  const auto put = [&](std::uint32_t code) {
    out_bits |= std::uint64_t{code} << out_count;
    out_count += width;
    while (out_count >= 8) {
      block[fill++] = static_cast<std::uint8_t>(out_bits);
      out_bits >>= 8;
      out_count -= 8;
      if (fill == block.size()) flush_block();
    }
  };
  for (;;) {
    while (in_count < width) {
      if (block_left == 0) {
        if (at >= image_data.size()) return false;
        block_left = image_data[at++];
        if (block_left == 0) return false;  // no end code
      }
      if (at >= image_data.size()) return false;
      in_bits |= std::uint64_t{image_data[at++]} << in_count;
      in_count += 8;
      --block_left;
    }
    const std::uint32_t code = static_cast<std::uint32_t>(in_bits) & ((1u << width) - 1);
    in_bits >>= width;
    in_count -= width;
    put(code < clear_code ? new_index[code] : code);
    if (code == end_code) break;
    if (code == clear_code) {
      width = min_code_size + 1;
      next_code = end_code + 1;
      after_clear = true;
      continue;
    }
    if (!after_clear && next_code < kMaxCodes) {
      ++next_code;
      if (next_code == (1u << width) && width < 12) ++width;
    }
    after_clear = false;
  }
  if (out_count > 0) {
    block[fill++] = static_cast<std::uint8_t>(out_bits);
    if (fill == block.size()) flush_block();
  }
  flush_block();
  out.push_back(0);
  return true;
}

}  // namespace ostrel::gif
