/*
 * Builds a GIF in memory by appending blocks to the end of a byte vector. Nothing here checks the
 * order, so callers must follow the format's: header, extensions, images, trailer. A graphic
 * control extension applies to the image after it, and AppendImage does not write one itself.
 */
#include "gif/gif_writer.h"

#include <algorithm>

namespace ostrel::gif {
namespace {

// Low byte first, as the format requires. Higher bits are dropped: 320 gives 0x40 0x01, but 65536
// gives two zero bytes.
void Put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

void AppendHeader(Bytes& out, int logical_screen_width, int logical_screen_height, const Bytes& global_table,
                  int global_table_bits) {
  const char signature[] = "GIF89a";
  out.insert(out.end(), signature, signature + 6);
  Put16(out, static_cast<unsigned>(logical_screen_width));
  Put16(out, static_cast<unsigned>(logical_screen_height));
  std::uint8_t packed = 0x70;  // colour resolution: 8 bits per primary
  // The size field holds the bit count minus one, so 8 bits give 0xF7. Readers work out the
  // table's length from it, so `global_table` must hold exactly 3 * 2^global_table_bits bytes.
  if (!global_table.empty()) packed |= static_cast<std::uint8_t>(0x80 | ((global_table_bits - 1) & 7));
  out.push_back(packed);
  out.push_back(0);  // background colour index
  out.push_back(0);  // pixel aspect ratio: not given
  out.insert(out.end(), global_table.begin(), global_table.end());
}

void AppendLoopExtension(Bytes& out, std::uint16_t loop_count) {
  // 0x0B is the length of the eleven-character identifier. 0x03 is the length of the data
  // sub-block: the 0x01 and the two count bytes that follow.
  const std::uint8_t head[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01};
  out.insert(out.end(), head, head + sizeof(head));
  Put16(out, loop_count);
  out.push_back(0);
}

void AppendCommentExtension(Bytes& out, const std::string& text) {
  out.push_back(0x21);
  out.push_back(0xFE);
  std::size_t at = 0;
  while (at < text.size()) {
    // A sub-block's length is a single byte, so 600 bytes of text go out as 255, 255 and 90. The
    // length is never 0 inside the loop, which would end the extension early.
    const std::size_t n = std::min<std::size_t>(255, text.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
               text.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  out.push_back(0);
}

void AppendGraphicControlExtension(Bytes& out, Disposal disposal, std::uint16_t delay_time_cs,
                                   int transparent_colour_index) {
  out.push_back(0x21);
  out.push_back(0xF9);
  out.push_back(4);
  // The disposal method starts at bit 2 and the transparency flag is bit 0: kDoNotDispose with a
  // transparent index gives 0x05.
  std::uint8_t packed = static_cast<std::uint8_t>(static_cast<unsigned>(disposal) << 2);
  if (transparent_colour_index >= 0) packed |= 1;
  out.push_back(packed);
  Put16(out, delay_time_cs);
  // Index 0 is a valid transparent colour, so the flag above, not this byte, tells whether there
  // is one.
  out.push_back(static_cast<std::uint8_t>(transparent_colour_index >= 0 ? transparent_colour_index : 0));
  out.push_back(0);
}

void AppendImageDescriptor(Bytes& out, int left, int top, int width, int height, int local_table_bits) {
  out.push_back(0x2C);
  Put16(out, static_cast<unsigned>(left));
  Put16(out, static_cast<unsigned>(top));
  Put16(out, static_cast<unsigned>(width));
  Put16(out, static_cast<unsigned>(height));
  out.push_back(local_table_bits > 0 ? static_cast<std::uint8_t>(0x80 | ((local_table_bits - 1) & 7)) : 0);
}

void AppendImage(Bytes& out, const EncodedRegion& image, bool local_table) {
  // The descriptor and the table bytes must depend on the same flag: if a table were announced but
  // not written, readers would take image data for colours.
  AppendImageDescriptor(out, image.left, image.top, image.width, image.height, local_table ? image.table_bits : 0);
  if (local_table) out.insert(out.end(), image.colour_table.begin(), image.colour_table.end());
  out.insert(out.end(), image.image_data.begin(), image.image_data.end());
}

void AppendTrailer(Bytes& out) { out.push_back(0x3B); }

}  // namespace ostrel::gif
