#include "platform/pointer_image.h"

#include <array>
#include <string_view>

namespace ostrel::platform {
namespace {

// The arrow as drawn: 'B' black outline, 'W' white fill, '.' transparent.
// Row 0 is the arrow's first row; its column 0 is the image's column
// kPointerHotspot.x and its row 0 the image's row kPointerHotspot.y.
constexpr std::array<std::string_view, 25> kArrow = {
    "B.............",
    "BB............",
    "BWB...........",
    "BWWB..........",
    "BWWWB.........",
    "BWWWWB........",
    "BWWWWWB.......",
    "BWWWWWWB......",
    "BWWWWWWWB.....",
    "BWWWWWWWWB....",
    "BWWWWWWWWWB...",
    "BWWWWWWWWWWB..",
    "BWWWWWWWWWWWB.",
    "BWWWWWWWWWWWWB",
    "BWWWWWWBBBBBBB",
    "BWWWBWWB......",
    "BWWB.BWWB.....",
    "BWB..BWWB.....",
    "BB....BWWB....",
    "B.....BWWB....",
    ".......BWWB...",
    ".......BWWB...",
    "........BWWB..",
    "........BWWB..",
    ".........BB...",
};

// Palette indices in the standard 16-colour palette written below.
constexpr std::uint8_t kBlackIndex = 0;
constexpr std::uint8_t kWhiteIndex = 15;

// The 16 colours as blue, green, red (a fourth zero byte follows each).
constexpr std::array<std::array<std::uint8_t, 3>, 16> kPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x80}, {0x00, 0x80, 0x00}, {0x00, 0x80, 0x80},
    {0x80, 0x00, 0x00}, {0x80, 0x00, 0x80}, {0x80, 0x80, 0x00}, {0xC0, 0xC0, 0xC0},
    {0x80, 0x80, 0x80}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0xFF},
    {0xFF, 0x00, 0x00}, {0xFF, 0x00, 0xFF}, {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF},
}};

constexpr int kSide = kPointerImageSide;
constexpr std::size_t kDirBytes = 6;        // ICONDIR
constexpr std::size_t kEntryBytes = 16;     // ICONDIRENTRY
constexpr std::size_t kInfoBytes = 40;      // BITMAPINFOHEADER
constexpr std::size_t kPaletteBytes = 16 * 4;
constexpr std::size_t kXorRowBytes = kSide / 2;  // 4 bits a pixel
constexpr std::size_t kAndRowBytes = 4;          // 1 bit a pixel, rows padded to 32 bits
constexpr std::size_t kImageOffset = kDirBytes + kEntryBytes;
constexpr std::size_t kPaletteOffset = kImageOffset + kInfoBytes;
constexpr std::size_t kXorOffset = kPaletteOffset + kPaletteBytes;
constexpr std::size_t kAndOffset = kXorOffset + kXorRowBytes * kSide;
constexpr std::size_t kFileBytes = kAndOffset + kAndRowBytes * kSide;
static_assert(kFileBytes == kPointerImageBytes);

// What the picture holds at image pixel (x, y): 'B', 'W' or '.'.
constexpr char PixelAt(int x, int y) {
  const int row = y - kPointerHotspot.y;
  const int column = x - kPointerHotspot.x;
  if (row < 0 || row >= int(kArrow.size()) || column < 0) return '.';
  const std::string_view line = kArrow[std::size_t(row)];
  return column < int(line.size()) ? line[std::size_t(column)] : '.';
}

constexpr void Put16(std::array<std::uint8_t, kFileBytes>& file, std::size_t at, unsigned value) {
  file[at] = std::uint8_t(value & 0xFF);
  file[at + 1] = std::uint8_t((value >> 8) & 0xFF);
}

constexpr void Put32(std::array<std::uint8_t, kFileBytes>& file, std::size_t at, unsigned value) {
  Put16(file, at, value & 0xFFFF);
  Put16(file, at + 2, value >> 16);
}

constexpr std::array<std::uint8_t, kFileBytes> BuildCursorFile() {
  std::array<std::uint8_t, kFileBytes> file{};
  // ICONDIR: reserved, type 2 (cursor), one image.
  Put16(file, 0, 0);
  Put16(file, 2, 2);
  Put16(file, 4, 1);
  // ICONDIRENTRY: width, height, colour count, reserved, hotspot x and y,
  // bytes of the image, where the image starts.
  file[6] = kSide;
  file[7] = kSide;
  file[8] = 16;
  file[9] = 0;
  Put16(file, 10, unsigned(kPointerHotspot.x));
  Put16(file, 12, unsigned(kPointerHotspot.y));
  Put32(file, 14, unsigned(kFileBytes - kImageOffset));
  Put32(file, 18, unsigned(kImageOffset));
  // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
  Put32(file, kImageOffset + 0, kInfoBytes);
  Put32(file, kImageOffset + 4, kSide);
  Put32(file, kImageOffset + 8, 2 * kSide);
  Put16(file, kImageOffset + 12, 1);   // planes
  Put16(file, kImageOffset + 14, 4);   // bits per pixel
  Put32(file, kImageOffset + 16, 0);   // BI_RGB
  Put32(file, kImageOffset + 20, unsigned(kFileBytes - kXorOffset));
  Put32(file, kImageOffset + 32, 16);  // colours used
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    for (std::size_t c = 0; c < 3; ++c) file[kPaletteOffset + 4 * i + c] = kPalette[i][c];
  }
  // Both bitmaps are stored bottom row first. A transparent pixel has colour
  // index 0 (black) and mask bit 1, so drawing it leaves the screen as it is.
  for (int y = 0; y < kSide; ++y) {
    const std::size_t stored_row = std::size_t(kSide - 1 - y);
    for (int x = 0; x < kSide; ++x) {
      const char pixel = PixelAt(x, y);
      const std::uint8_t index = pixel == 'W' ? kWhiteIndex : kBlackIndex;
      const std::size_t xor_at = kXorOffset + stored_row * kXorRowBytes + std::size_t(x / 2);
      file[xor_at] = std::uint8_t(file[xor_at] | (x % 2 == 0 ? index << 4 : index));
      if (pixel == '.') {
        const std::size_t and_at = kAndOffset + stored_row * kAndRowBytes + std::size_t(x / 8);
        file[and_at] = std::uint8_t(file[and_at] | (0x80 >> (x % 8)));
      }
    }
  }
  return file;
}

constexpr std::array<std::uint8_t, kFileBytes> kCursorFile = BuildCursorFile();

}  // namespace

std::span<const std::uint8_t, kPointerImageBytes> PointerImage() { return kCursorFile; }

}  // namespace ostrel::platform
