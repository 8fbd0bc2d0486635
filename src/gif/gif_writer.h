// The GIF89a blocks, one function each, named after the format's fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gif/frame_coder.h"

namespace ostrel::gif {

using Bytes = std::vector<std::uint8_t>;

// "GIF89a" and the Logical Screen Descriptor; a global colour table of
// 2^global_table_bits entries follows when `global_table` is not empty.
void AppendHeader(Bytes& out, int logical_screen_width, int logical_screen_height,
                  const Bytes& global_table = {}, int global_table_bits = 1);
// NETSCAPE2.0 application extension with the given loop count (0 = forever).
void AppendLoopExtension(Bytes& out, std::uint16_t loop_count);
// Comment extension; the text is split into data sub-blocks.
void AppendCommentExtension(Bytes& out, const std::string& text);

enum class Disposal : std::uint8_t { kUnspecified = 0, kDoNotDispose = 1, kRestoreBackground = 2 };

void AppendGraphicControlExtension(Bytes& out, Disposal disposal, std::uint16_t delay_time_cs,
                                   int transparent_colour_index);
// Image Descriptor; local_table_bits 0 means no local colour table follows.
void AppendImageDescriptor(Bytes& out, int left, int top, int width, int height, int local_table_bits);
// Image Descriptor, local colour table (when `local_table` is set) and the
// table-based image data.
void AppendImage(Bytes& out, const EncodedRegion& image, bool local_table);
void AppendTrailer(Bytes& out);

}  // namespace ostrel::gif
