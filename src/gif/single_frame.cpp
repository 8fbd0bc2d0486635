/*
 * Codes one picture as a region covering the whole canvas, then appends header, image and trailer
 * in that order, with the region's colour table as the global one.
 */
#include "gif/single_frame.h"

#include "gif/gif_writer.h"

namespace ostrel::gif {

std::vector<std::uint8_t> EncodeSingleFrameGif(const DecodedImage& image, DitherMode dither) {
  // GIF stores each side in 16 bits, hence the 0xFFFF limit.
  if (image.width <= 0 || image.height <= 0 || image.width > 0xFFFF || image.height > 0xFFFF) return {};
  const std::size_t n = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (image.pixels.size() < n) return {};
  FrameRegion region;
  region.width = image.width;
  region.height = image.height;
  region.dither = dither;
  region.pixels.resize(n);
  // The top byte is no part of the colour: 0xFF102030 goes in as 0x102030.
  for (std::size_t i = 0; i < n; ++i) region.pixels[i] = image.pixels[i] & 0xFFFFFF;
  const EncodedRegion encoded = EncodeRegion(region);
  Bytes out;
  out.reserve(encoded.image_data.size() + encoded.colour_table.size() + 64);
  AppendHeader(out, image.width, image.height, encoded.colour_table, encoded.table_bits);
  AppendImage(out, encoded, /*local_table=*/false);
  AppendTrailer(out);
  return out;
}

}  // namespace ostrel::gif
