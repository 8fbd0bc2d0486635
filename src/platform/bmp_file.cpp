/*
 * Sizes, creates and recognises the uncompressed 32-bit BMP files used for screen captures.
 * Bmp32FileBytes decides whether a picture fits the format, and MakeBlackBmp32 relies on its
 * answer for both the allocation and the header fields. Bmp32Rows goes the other way: it checks
 * the header against the same layout and returns a pointer into the caller's bytes without
 * copying.
 */
#include "platform/bmp_file.h"

#include <limits>

namespace ostrel::platform {
namespace {

void PutU16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* at) {
  return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

}  // namespace

std::uint64_t Bmp32FileBytes(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // Cannot wrap in 64 bits: two sides of 2^31 - 1 give 2^64 - 2^34 + 4, which leaves room for the
  // header too. A 32768 x 32768 picture needs 2^32 pixel bytes and is refused by the limit below.
  const std::uint64_t pixel_bytes = std::uint64_t(width) * std::uint64_t(height) * 4;
  const std::uint64_t file_bytes = pixel_bytes + kBmpHeaderBytes;
  // bfSize and biSizeImage are 32-bit fields.
  if (file_bytes > std::numeric_limits<std::uint32_t>::max()) return 0;
  return file_bytes;
}

ImageBytes MakeBlackBmp32(int width, int height) {
  const std::uint64_t file_bytes = Bmp32FileBytes(width, height);
  if (file_bytes == 0) return {};
  // The zero fill supplies the black pixels and also the header fields not written below, such as
  // the reserved words.
  ImageBytes bmp(static_cast<std::size_t>(file_bytes), 0);
  std::uint8_t* h = bmp.data();
  // BITMAPFILEHEADER
  h[0] = 'B';
  h[1] = 'M';
  // The cast loses nothing, since Bmp32FileBytes returns 0 for sizes beyond 32 bits.
  PutU32(h + 2, static_cast<std::uint32_t>(file_bytes));  // bfSize
  PutU32(h + 10, kBmpHeaderBytes);                         // bfOffBits
  // BITMAPINFOHEADER
  std::uint8_t* info = h + 14;
  PutU32(info + 0, 40);                                     // biSize
  PutU32(info + 4, static_cast<std::uint32_t>(width));      // biWidth
  // A negative biHeight marks the rows as stored from the top down.
  PutU32(info + 8, static_cast<std::uint32_t>(-std::int64_t(height)));  // biHeight
  PutU16(info + 12, 1);                                     // biPlanes
  PutU16(info + 14, 32);                                    // biBitCount
  PutU32(info + 16, 0);                                     // biCompression = BI_RGB
  PutU32(info + 20, static_cast<std::uint32_t>(file_bytes - kBmpHeaderBytes));  // biSizeImage
  PutU32(info + 24, 2835);                                  // biXPelsPerMeter (72 dpi)
  PutU32(info + 28, 2835);                                  // biYPelsPerMeter
  // biClrUsed, biClrImportant: 0
  return bmp;
}

const std::uint8_t* Bmp32Rows(std::span<const std::uint8_t> file, Size& size) {
  if (file.size() < kBmpHeaderBytes || file[0] != 'B' || file[1] != 'M') return nullptr;
  const std::uint8_t* h = file.data();
  const std::uint8_t* info = h + 14;
  // The bit count is a 16-bit field, so its two bytes are compared separately as 32 and 0.
  if (GetU32(h + 10) != kBmpHeaderBytes || GetU32(info) != 40 || info[14] != 32 || info[15] != 0 ||
      GetU32(info + 16) != 0)
    return nullptr;
  const auto width = static_cast<std::int32_t>(GetU32(info + 4));
  const auto height = static_cast<std::int32_t>(GetU32(info + 8));
  if (width <= 0 || height >= 0 || height == std::numeric_limits<std::int32_t>::min()) return nullptr;
  const std::size_t rows = static_cast<std::size_t>(-static_cast<std::int64_t>(height));
  // Counts the whole rows present, so a truncated file is refused while extra bytes after the last
  // row are accepted.
  if ((file.size() - kBmpHeaderBytes) / 4 / static_cast<std::size_t>(width) < rows) return nullptr;
  size = {width, static_cast<int>(rows)};
  // Points into `file`, so it is valid only as long as those bytes are.
  return h + kBmpHeaderBytes;
}

}  // namespace ostrel::platform
