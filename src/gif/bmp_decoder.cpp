/*
 * Turns the bytes of an uncompressed BMP into rows of Pixel values, top row first. DecodeBmp reads
 * the header with U16 and U32, settles the depth and the channel masks or colour table, and checks
 * that the pixel data fits before it allocates the picture. Channel then scales masked 16 and 32
 * bit values to 0..255, while indexed depths go through the table. Each check that fails returns
 * false before `out` is touched.
 */
#include "gif/bmp_decoder.h"

#include <bit>
#include <cstddef>

namespace ostrel::gif {
namespace {

// Little-endian, with no bounds check: the caller must know that at + 1 lies inside the data (at +
// 3 for U32).
std::uint32_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8);
}
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return U16(b, at) | (U16(b, at + 2) << 16);
}

// One channel described by a bit mask, scaled to 0..255.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;  // largest raw value, 0 for an absent channel

  // The mask 0x03E0 gives shift 5 and, after shifting, 0x1F: five one bits, so max is 31.
  explicit Channel(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    const std::uint32_t v = m >> shift;
    // A mask with holes is read as its lowest contiguous run.
    const int bits = std::countr_one(v);
    // Shifting a 32-bit value by 32 is undefined, so a full mask gets its maximum directly.
    max = bits >= 32 ? 0xFFFFFFFFu : ((std::uint32_t{1} << bits) - 1);
  }
  unsigned Get(std::uint32_t px) const {
    if (max == 0) return 0;
    const std::uint64_t v = (px >> shift) & max;
    // Adding max / 2 rounds to nearest: 16 of 31 becomes (4080 + 15) / 31 = 132. The product needs
    // 64 bits when the mask is wide.
    return static_cast<unsigned>((v * 255 + max / 2) / max);
  }
};

}  // namespace

bool DecodeBmp(std::span<const std::uint8_t> bytes, DecodedImage& out) {
  const std::size_t size = bytes.size();
  if (size < 14 + 12 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const std::uint64_t data_offset = U32(bytes, 10);
  const std::uint32_t header_size = U32(bytes, 14);
  // Summed in 64 bits, so a huge header_size can't wrap round and pass.
  if (header_size < 12 || std::uint64_t{14} + header_size > size) return false;

  std::int64_t width = 0, height = 0;
  std::uint32_t bpp = 0, compression = 0, colours_used = 0;
  std::size_t table_entry = 4;
  bool core = false;
  if (header_size == 12) {
    core = true;
    table_entry = 3;
    width = U16(bytes, 18);
    height = static_cast<std::int16_t>(U16(bytes, 20));
    if (U16(bytes, 22) != 1) return false;
    bpp = U16(bytes, 24);
  } else if (header_size >= 40) {
    width = static_cast<std::int32_t>(U32(bytes, 18));
    height = static_cast<std::int32_t>(U32(bytes, 22));
    if (U16(bytes, 26) != 1) return false;
    bpp = U16(bytes, 28);
    compression = U32(bytes, 30);
    colours_used = U32(bytes, 46);
  } else {
    return false;
  }
  const bool top_down = height < 0;
  // Held in 64 bits, so even the lowest 32-bit height can be negated.
  if (top_down) height = -height;
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxBmpPixels) return false;

  constexpr std::uint32_t kRgb = 0, kBitfields = 3, kAlphaBitfields = 6;
  if (compression != kRgb && compression != kBitfields && compression != kAlphaBitfields) return false;
  if (compression != kRgb && bpp != 16 && bpp != 32) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;

  // Channel masks: defaults for BI_RGB, or from the header / after it.
  std::uint32_t masks[3] = {0, 0, 0};
  std::uint64_t after_header = std::uint64_t{14} + header_size;
  if (compression == kRgb) {
    if (bpp == 16) {
      masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F;
    } else {
      masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF;
    }
  } else {
    // Offset 54 serves both layouts: the masks follow a 40-byte header, or are fields inside one
    // of 52 bytes or more.
    std::uint64_t at = 14 + 40;
    if (header_size == 40) {
      const std::uint64_t extra = compression == kAlphaBitfields ? 16 : 12;
      if (after_header + extra > size) return false;
      after_header += extra;
    } else if (header_size < 52) {
      return false;
    }
    for (int i = 0; i < 3; ++i) masks[i] = U32(bytes, static_cast<std::size_t>(at + 4 * i));
  }
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

  // Colour table for the indexed depths.
  std::vector<Pixel> table;
  if (bpp <= 8) {
    const std::uint32_t most = std::uint32_t{1} << bpp;
    std::uint32_t count = (core || colours_used == 0) ? most : colours_used;
    if (count > most) count = most;
    if (after_header + std::uint64_t{count} * table_entry > size) return false;
    // Sized for every index the depth can express, so no pixel can read past the table; entries
    // the file leaves out stay 0.
    table.resize(most, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t at = static_cast<std::size_t>(after_header + std::uint64_t{i} * table_entry);
      table[i] = MakePixel(bytes[at + 2], bytes[at + 1], bytes[at]);
    }
  }

  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t h = static_cast<std::uint64_t>(height);
  // Rows are padded to four bytes: 5 pixels at 24 bits take 15 bytes, stored in 16.
  const std::uint64_t stride = ((w * bpp + 31) / 32) * 4;
  const std::uint64_t row_bytes = (w * bpp + 7) / 8;
  if (data_offset < 14 + 12 || data_offset > size) return false;
  // The last row may come without its padding: two such rows need 16 + 15 bytes.
  if (data_offset + stride * (h - 1) + row_bytes > size) return false;

  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.pixels.assign(static_cast<std::size_t>(w * h), 0);
  for (std::uint64_t y = 0; y < h; ++y) {
    // A positive height means the bottom row is stored first.
    const std::uint64_t src_row = top_down ? y : h - 1 - y;
    const std::uint8_t* row = bytes.data() + data_offset + src_row * stride;
    Pixel* dst = out.pixels.data() + y * w;
    switch (bpp) {
      case 32:
        for (std::uint64_t x = 0; x < w; ++x) {
          const std::uint32_t px = std::uint32_t{row[4 * x]} | (std::uint32_t{row[4 * x + 1]} << 8) |
                                   (std::uint32_t{row[4 * x + 2]} << 16) | (std::uint32_t{row[4 * x + 3]} << 24);
          dst[x] = (compression == kRgb) ? (px & 0xFFFFFF)
                                         : MakePixel(red.Get(px), green.Get(px), blue.Get(px));
        }
        break;
      case 24:
        for (std::uint64_t x = 0; x < w; ++x)
          dst[x] = MakePixel(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        break;
      case 16:
        for (std::uint64_t x = 0; x < w; ++x) {
          const std::uint32_t px = std::uint32_t{row[2 * x]} | (std::uint32_t{row[2 * x + 1]} << 8);
          dst[x] = MakePixel(red.Get(px), green.Get(px), blue.Get(px));
        }
        break;
      default: {  // 1, 4 or 8 bits per pixel, most significant bits first
        const unsigned per_byte = 8 / bpp;
        const unsigned mask = (1u << bpp) - 1;
        for (std::uint64_t x = 0; x < w; ++x) {
          const unsigned byte = row[x / per_byte];
          // At 4 bits, pixel 0 uses shift 4 and pixel 1 shift 0; at 1 bit, pixel 10 is in byte 1
          // at shift 5.
          const unsigned shift = static_cast<unsigned>(8 - bpp * (x % per_byte + 1));
          dst[x] = table[(byte >> shift) & mask];
        }
      }
    }
  }
  return true;
}

}  // namespace ostrel::gif
