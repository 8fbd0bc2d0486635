/*
 * Builds 32-bit top-down BMP files in memory and recognises files of that same layout. MakeBmp32
 * writes the header and Bmp32Rows tests the fields that fix the layout, so a change to one must be
 * matched in the other. Numbers are stored byte by byte, lowest first, which works at unaligned
 * offsets and on any host byte order.
 */
#include "platform/bmp.h"

#include <cstring>

namespace ostrel::platform {

namespace {

void Put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t Get32(const std::uint8_t* at) {
  // Widened before shifting: a byte promotes only to int, where a shift by 24 could reach the sign
  // bit.
  return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

}  // namespace

ImageBytes MakeBmp32(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const std::size_t pixel_bytes = std::size_t(width) * std::size_t(height) * 4;
  ImageBytes file(kBmpHeaderSize + pixel_bytes);
  std::uint8_t* h = file.data();
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, static_cast<std::uint32_t>(file.size()));
  Put32(h + 10, kBmpHeaderSize);
  Put32(h + 14, 40);                                    // BITMAPINFOHEADER
  Put32(h + 18, static_cast<std::uint32_t>(width));
  Put32(h + 22, static_cast<std::uint32_t>(-height));   // negative: top-down rows
  Put16(h + 26, 1);                                     // planes
  Put16(h + 28, 32);                                    // bits per pixel
  Put32(h + 30, 0);                                     // BI_RGB
  Put32(h + 34, static_cast<std::uint32_t>(pixel_bytes));
  Put32(h + 38, 3780);                                  // 96 dpi
  Put32(h + 42, 3780);
  return file;
}

const std::uint8_t* Bmp32Rows(std::span<const std::uint8_t> file, Size& size) {
  if (file.size() < kBmpHeaderSize || file[0] != 'B' || file[1] != 'M') return nullptr;
  const std::uint8_t* h = file.data();
  const auto width = static_cast<std::int32_t>(Get32(h + 18));
  const auto height = static_cast<std::int32_t>(Get32(h + 22));
  if (Get32(h + 10) != kBmpHeaderSize || Get32(h + 14) != 40 || h[28] != 32 || h[29] != 0 || Get32(h + 30) != 0)
    return nullptr;
  // Only negative heights pass, as they mark top-down rows. INT32_MIN is refused because its
  // magnitude does not fit the int in `size`.
  if (width <= 0 || height >= 0 || height == INT32_MIN) return nullptr;
  const std::size_t rows = static_cast<std::size_t>(-static_cast<std::int64_t>(height));
  // Dividing avoids an overflowing product. At width 3 and 2 rows, 78 bytes give 24 / 4 / 3 = 2
  // and pass; 77 give 1 and fail.
  if ((file.size() - kBmpHeaderSize) / 4 / static_cast<std::size_t>(width) < rows) return nullptr;
  size = {width, static_cast<int>(rows)};
  return h + kBmpHeaderSize;
}

}  // namespace ostrel::platform
