// Test helpers: decode GIF bytes with giflib and compose the frames as a
// viewer shows them.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gif/image.h"

namespace ostrel::gif::testing {

// SlurpGif feeds bytes from memory to giflib, and DecodeGif draws the resulting images one after
// another on a single screen, keeping a full copy per image along with the comments, loop count
// and colour table facts it met. LzwCodeSizes walks the raw blocks without giflib, and MakeBmp
// goes the other way, from pixels to file bytes. A GIF that giflib refuses yields nullptr or a
// result whose ok is false, so check that before the other fields.
struct ShownFrame {
  int delay_cs = 0;
  std::vector<Pixel> pixels;  // the whole logical screen after this frame
};

// Entry k of frames, descriptors and local_table belongs to image k; DecodeGif adds one to each
// per image.
struct DecodedGif {
  bool ok = false;
  int width = 0, height = 0;
  bool has_loop = false;
  // Stays -1 without a loop extension, which keeps that case apart from a stored count of 0.
  int loop_count = -1;
  std::vector<std::string> comments;
  int image_count = 0;
  std::vector<ShownFrame> frames;
  std::vector<GifImageDesc> descriptors;  // ColorMap is not kept: see local_table
  std::vector<bool> local_table;          // per image: whether it has its own colour table
  bool global_table = false;
};

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A GIF file held in memory, opened and read whole by giflib; nullptr when
// giflib refuses it. Close it with DGifCloseFile.
inline GifFileType* SlurpGif(const std::vector<std::uint8_t>& bytes) {
  struct Reader {
    const std::vector<std::uint8_t>* data;
    std::size_t at;
  } reader{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(
      &reader,
      [](GifFileType* g, GifByteType* buf, int n) -> int {
        auto* r = static_cast<Reader*>(g->UserData);
        // Clamped to what is left, so a cut file gives giflib a short read, then 0 bytes, instead
        // of running past the vector.
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), r->data->size() - r->at);
        std::memcpy(buf, r->data->data() + r->at, take);
        r->at += take;
        return static_cast<int>(take);
      },
      &error);
  if (gif == nullptr) return nullptr;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return nullptr;
  }
  return gif;
}

inline DecodedGif DecodeGif(const std::vector<std::uint8_t>& bytes) {
  DecodedGif out;
  int error = 0;
  GifFileType* gif = SlurpGif(bytes);
  if (gif == nullptr) return out;
  out.ok = true;
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  out.image_count = gif->ImageCount;
  // Extensions before an image are attached to it, trailing ones to the file;
  // sub-blocks after the first come as CONTINUE blocks.
  const auto scan = [&](const ExtensionBlock* blocks, int count) {
    for (int i = 0; i < count; ++i) {
      const ExtensionBlock& b = blocks[i];
      if (b.Function == COMMENT_EXT_FUNC_CODE) {
        std::string text(reinterpret_cast<const char*>(b.Bytes), static_cast<std::size_t>(b.ByteCount));
        while (i + 1 < count && blocks[i + 1].Function == CONTINUE_EXT_FUNC_CODE) {
          ++i;
          text.append(reinterpret_cast<const char*>(blocks[i].Bytes), static_cast<std::size_t>(blocks[i].ByteCount));
        }
        out.comments.push_back(text);
      } else if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                 std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && i + 1 < count && blocks[i + 1].ByteCount >= 3) {
        out.has_loop = true;
        // Little-endian, after the sub-block's first byte: 0x2C, 0x01 gives 44 + 256 = 300.
        out.loop_count = blocks[i + 1].Bytes[1] | (blocks[i + 1].Bytes[2] << 8);
        ++i;
      }
    }
  };
  // Runs before the images, so comments trailing the last image come first in out.comments.
  scan(gif->ExtensionBlocks, gif->ExtensionBlockCount);

  out.global_table = gif->SColorMap != nullptr;
  std::vector<Pixel> screen(static_cast<std::size_t>(out.width) * out.height, 0);
  for (int k = 0; k < gif->ImageCount; ++k) {
    const SavedImage& img = gif->SavedImages[k];
    scan(img.ExtensionBlocks, img.ExtensionBlockCount);
    GraphicsControlBlock gcb{};
    // Must be set before the call below, which leaves gcb alone when the image has no graphics
    // control block: a zeroed field would make index 0 transparent.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, k, &gcb);
    const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& d = img.ImageDesc;
    out.descriptors.push_back(d);
    out.descriptors.back().ColorMap = nullptr;  // freed with the file
    out.local_table.push_back(d.ColorMap != nullptr);
    // Taken before drawing, since DISPOSE_PREVIOUS brings this state back once the frame has been
    // stored.
    std::vector<Pixel> before = screen;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int idx = img.RasterBits[y * d.Width + x];
        if (idx == gcb.TransparentColor) continue;
        const int sx = d.Left + x, sy = d.Top + y;
        // Pixels beyond the screen or without a palette colour leave what was there before.
        if (sx >= out.width || sy >= out.height || map == nullptr || idx >= map->ColorCount) continue;
        const GifColorType c = map->Colors[idx];
        screen[static_cast<std::size_t>(sy) * out.width + sx] = MakePixel(c.Red, c.Green, c.Blue);
      }
    }
    // Stored before disposal, which only changes what the next image is drawn on.
    out.frames.push_back({gcb.DelayTime, screen});
    // Clears the image's rectangle, clipped to the screen, to the 0 the screen started with, not
    // to the file's background colour.
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = d.Top; y < d.Top + d.Height && y < out.height; ++y)
        for (int x = d.Left; x < d.Left + d.Width && x < out.width; ++x) screen[static_cast<std::size_t>(y) * out.width + x] = 0;
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      screen = before;
    }
  }
  DGifCloseFile(gif, &error);
  return out;
}

// The LZW minimum code size of each image, read from the blocks (giflib
// does not keep it); stops at the first block it cannot read.
inline std::vector<int> LzwCodeSizes(const std::vector<std::uint8_t>& bytes) {
  std::vector<int> sizes;
  if (bytes.size() < 13) return sizes;
  // Skips 6 signature bytes and 7 of screen descriptor; byte 10 holds the flags. Low bits of 7
  // mean 3 << 8 = 768 bytes of global table to skip.
  std::size_t at = 13;
  if (bytes[10] & 0x80) at += std::size_t{3} << ((bytes[10] & 7) + 1);
  const auto skip_sub_blocks = [&] {
    while (at < bytes.size() && bytes[at] != 0) at += std::size_t{bytes[at]} + 1;
    // Steps over the zero length byte that ends the chain; on cut data this lands past the end,
    // which stops the outer loop.
    ++at;
  };
  while (at < bytes.size()) {
    if (bytes[at] == 0x21 && at + 1 < bytes.size()) {
      at += 2;
      skip_sub_blocks();
    } else if (bytes[at] == 0x2C && at + 10 < bytes.size()) {
      // The descriptor takes 10 bytes with its 0x2C, flags last; a local table, if flagged, lies
      // between it and the code size byte.
      const std::uint8_t flags = bytes[at + 9];
      at += 10;
      if (flags & 0x80) at += std::size_t{3} << ((flags & 7) + 1);
      if (at >= bytes.size()) break;
      sizes.push_back(bytes[at++]);
      skip_sub_blocks();
    } else {
      break;
    }
  }
  return sizes;
}

// A whole 24- or 32-bit BMP file (bottom-up unless top_down) for the pixels.
inline std::vector<std::uint8_t> MakeBmp(const DecodedImage& img, int bits = 24, bool top_down = false) {
  const int bpp = bits / 8;
  // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15, rounded up to 16.
  const int stride = (img.width * bpp + 3) & ~3;
  const std::uint32_t data_size = static_cast<std::uint32_t>(stride * img.height);
  std::vector<std::uint8_t> b(54 + data_size, 0);
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(img.width));
  // A negative height is how BMP marks rows stored top to bottom.
  put32(22, static_cast<std::uint32_t>(top_down ? -img.height : img.height));
  b[26] = 1;
  b[28] = static_cast<std::uint8_t>(bits);
  for (int y = 0; y < img.height; ++y) {
    const int row = top_down ? y : img.height - 1 - y;
    std::uint8_t* p = b.data() + 54 + static_cast<std::size_t>(row) * stride;
    for (int x = 0; x < img.width; ++x) {
      const Pixel v = img.pixels[static_cast<std::size_t>(y) * img.width + x];
      p[x * bpp] = static_cast<std::uint8_t>(BlueOf(v));
      p[x * bpp + 1] = static_cast<std::uint8_t>(GreenOf(v));
      p[x * bpp + 2] = static_cast<std::uint8_t>(RedOf(v));
      if (bpp == 4) p[x * bpp + 3] = 0xFF;
    }
  }
  return b;
}

}  // namespace ostrel::gif::testing
