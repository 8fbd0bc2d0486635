/*
 * Makes test pictures and carries them into and out of image files held in memory. The BMP path
 * writes pixels straight behind a prepared header. The GIF paths run giflib through two callbacks,
 * which find their memory through the handle's UserData pointer. The GIF reader accepts just plain
 * images that start at the origin, so its result can be compared with a whole Picture.
 */
#include "unit/capture/test_images.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/bmp_file.h"

namespace ostrel::testing {

Picture FewColourPicture(int width, int height) {
  static constexpr std::uint32_t kColours[] = {
      0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456,
      0xFEDCBA, 0x808080, 0x00FFFF, 0xFF00FF, 0x7F3F1F, 0x010203};
  Picture picture{width, height, {}};
  picture.rgb.resize(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A colour runs for 3 pixels and 2 rows, and each further pair of rows moves 5 places along
      // the table. Pixel (7, 3) gives 2 + 5 = 7, which is 0x808080.
      picture.rgb[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
          kColours[std::size_t((x / 3 + y / 2 * 5) % 12)];
    }
  }
  return picture;
}

platform::ImageBytes ToBmp(const Picture& picture) {
  platform::ImageBytes bmp = platform::MakeBlackBmp32(picture.width, picture.height);
  for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
    const std::uint32_t pixel = picture.rgb[i];  // stored as blue, green, red, 0
    // Rows of 4-byte pixels need no padding, so pixel i is 4 * i bytes past the header. The copy
    // takes the host's byte order, which must be little-endian: 0x123456 is stored as 56 34 12 00.
    std::memcpy(bmp.data() + platform::kBmpHeaderBytes + 4 * i, &pixel, 4);
  }
  return bmp;
}

namespace {

// A read position in bytes that belong to the caller; at never passes the end, which keeps the
// subtraction in ReadFromMemory from wrapping.
struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

// Near the end it hands over just what is left, and then 0; giflib takes a short count as a failed
// read.
int ReadFromMemory(GifFileType* file, GifByteType* into, int count) {
  auto* reader = static_cast<Reader*>(file->UserData);
  const std::size_t n = std::min<std::size_t>(std::size_t(count), reader->bytes.size() - reader->at);
  std::memcpy(into, reader->bytes.data() + reader->at, n);
  reader->at += n;
  return int(n);
}

int WriteToMemory(GifFileType* file, const GifByteType* from, int count) {
  auto* out = static_cast<platform::ImageBytes*>(file->UserData);
  out->insert(out->end(), from, from + count);
  return count;
}

}  // namespace

// Gives nothing for an image that is offset, interlaced or without a colour table, rather than
// converting it. The handle is closed on every path after a successful open.
std::optional<Picture> DecodeGifWithGiflib(std::span<const std::uint8_t> gif) {
  Reader reader{gif, 0};
  int error = 0;
  GifFileType* file = DGifOpen(&reader, &ReadFromMemory, &error);
  if (file == nullptr) return std::nullopt;
  std::optional<Picture> result;
  if (DGifSlurp(file) == GIF_OK && file->ImageCount >= 1) {
    const SavedImage& image = file->SavedImages[0];
    // An image's own colour table takes precedence over the file's global one.
    const ColorMapObject* map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : file->SColorMap;
    const int width = image.ImageDesc.Width;
    const int height = image.ImageDesc.Height;
    if (map != nullptr && image.ImageDesc.Left == 0 && image.ImageDesc.Top == 0 &&
        !image.ImageDesc.Interlace) {
      Picture picture{width, height, {}};
      bool ok = true;
      for (int i = 0; i < width * height && ok; ++i) {
        const int index = image.RasterBits[i];
        // One index outside the colour table discards the whole picture.
        ok = index < map->ColorCount;
        if (ok) {
          const GifColorType c = map->Colors[index];
          picture.rgb.push_back(std::uint32_t(c.Red) << 16 | std::uint32_t(c.Green) << 8 | c.Blue);
        }
      }
      if (ok) result = picture;
    }
  }
  // Closing frees the saved images and colour tables, so the pixels have to be copied out before
  // this.
  DGifCloseFile(file, &error);
  return result;
}

platform::ImageBytes EncodeGifWithGiflib(const Picture& picture) {
  // Distinct colours are collected first and numbered afterwards, in ascending order of value.
  // More than 256 of them would run past the colours array, hence the limit on the caller.
  std::map<std::uint32_t, int> index_of;
  for (std::uint32_t c : picture.rgb) index_of.emplace(c, 0);
  GifColorType colours[256] = {};
  int n = 0;
  for (auto& [colour, index] : index_of) {
    index = n;
    colours[n++] = GifColorType{GifByteType(colour >> 16), GifByteType(colour >> 8),
                                GifByteType(colour)};
  }
  // giflib accepts only powers of two as table sizes, so the table is always 256 entries and the
  // unused ones stay black.
  ColorMapObject* map = GifMakeMapObject(256, colours);
  std::vector<GifByteType> line(std::size_t(picture.width));

  platform::ImageBytes out;
  int error = 0;
  GifFileType* file = EGifOpen(&out, &WriteToMemory, &error);
  EGifPutScreenDesc(file, picture.width, picture.height, 8, 0, map);
  EGifPutImageDesc(file, 0, 0, picture.width, picture.height, false, nullptr);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      line[std::size_t(x)] =
          GifByteType(index_of[picture.rgb[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)]]);
    }
    EGifPutLine(file, line.data(), picture.width);
  }
  EGifCloseFile(file, &error);
  // giflib put its own copy of the table in the file handle, so this one is freed separately.
  GifFreeMapObject(map);
  return out;
}

}  // namespace ostrel::testing
