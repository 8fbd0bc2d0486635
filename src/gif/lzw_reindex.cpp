#include "gif/lzw_reindex.h"

#include "gif/sub_blocks.h"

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
  SubBlockReader reader(image_data.subspan(1));
  SubBlockWriter writer(out);
  for (;;) {
    std::uint32_t code = 0;
    // Data that ends without its end code is broken here: a rewritten
    // image must decode as fully as it did.
    if (reader.Next(width, code) != SubBlockReader::Result::kCode) return false;
    writer.Put(code < clear_code ? new_index[code] : code, width);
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
  writer.Finish();
  return true;
}

}  // namespace ostrel::gif
