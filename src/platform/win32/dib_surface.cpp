/*
 * Keeps a block of 32-bit pixels that the code reads and writes directly while GDI sees it as a
 * bitmap selected into a memory DC. The constructor sets up bitmap, DC and pixel pointer together
 * or leaves the size at 0 x 0, and the other methods rely on that size to keep their loops empty.
 * Clip() limits BlitBmp32(), Blend() and ReadBack() to the surface. GDI may batch its drawing, so
 * GdiFlush() comes before direct access to the pixels; without it, the two could take effect out
 * of order.
 */
#include "platform/win32/dib_surface.h"

#include <algorithm>
#include <cstring>

#include "platform/bmp_file.h"

namespace ostrel::platform {

DibSurface::DibSurface(Size size) {
  if (size.width <= 0 || size.height <= 0 || Bmp32FileBytes(size.width, size.height) == 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size.width;
  info.bmiHeader.biHeight = -size.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  // At four bytes a pixel the rows need no padding, which lets Row() step by the width alone.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  dc_.reset(CreateCompatibleDC(nullptr));
  if (!bitmap_ || !dc_ || bits == nullptr) {
    dc_.reset();
    bitmap_.reset();
    return;
  }
  // The DC's first bitmap is remembered so that the destructor can select it back before the DC
  // and our bitmap are deleted.
  original_bitmap_ = SelectObject(dc_.get(), bitmap_.get());
  pixels_ = static_cast<std::uint32_t*>(bits);
  size_ = size;
  // A new DIB section is zeroed: black.
}

DibSurface::~DibSurface() {
  if (dc_) SelectObject(dc_.get(), original_bitmap_);
}

void DibSurface::Fill(Colour colour) {
  GdiFlush();
  // Red 255, green 128 and blue 0 give 0x00FF8000.
  const std::uint32_t pixel = (std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue;
  std::fill_n(pixels_, static_cast<std::size_t>(size_.width) * static_cast<std::size_t>(size_.height), pixel);
}

// Right and bottom are exclusive. A 50 x 20 picture at (-10, 5) on a 100 x 100 surface gives left
// 0, top 5, right 40 and bottom 25.
bool DibSurface::Clip(Size size, Point at, RECT& on_surface) const {
  on_surface.left = std::max(0, at.x);
  on_surface.top = std::max(0, at.y);
  // In 64 bits: a picture placed far off must not wrap around.
  on_surface.right = static_cast<LONG>(std::min<long long>(size_.width, static_cast<long long>(at.x) + size.width));
  on_surface.bottom = static_cast<LONG>(std::min<long long>(size_.height, static_cast<long long>(at.y) + size.height));
  return on_surface.left < on_surface.right && on_surface.top < on_surface.bottom;
}

void DibSurface::CopyOverlap(const DibSurface& source) {
  GdiFlush();
  const int width = std::min(size_.width, source.size_.width);
  const int height = std::min(size_.height, source.size_.height);
  // Row by row, because the widths and so the row starts may differ; pixels outside the overlap
  // keep their values.
  for (int y = 0; y < height; ++y) std::memcpy(Row(y), source.Row(y), static_cast<std::size_t>(width) * 4);
}

bool DibSurface::BlitBmp32(std::span<const std::uint8_t> file, Point at) {
  Size size;
  const std::uint8_t* rows = Bmp32Rows(file, size);
  if (rows == nullptr) return false;
  RECT clip{};
  // A picture wholly off the surface is still a valid file, hence true.
  if (!Clip(size, at, clip)) return true;
  GdiFlush();
  const std::size_t row_bytes = static_cast<std::size_t>(size.width) * 4;
  for (int y = clip.top; y < clip.bottom; ++y) {
    // Surface coordinates become picture coordinates by subtracting `at`: with at.x = -10 and
    // clip.left = 0, each row is read from its pixel 10, which is byte 40.
    const std::uint8_t* source =
        rows + static_cast<std::size_t>(y - at.y) * row_bytes + static_cast<std::size_t>(clip.left - at.x) * 4;
    std::uint32_t* target = Row(y) + clip.left;
    std::memcpy(target, source, static_cast<std::size_t>(clip.right - clip.left) * 4);
    for (LONG x = 0; x < clip.right - clip.left; ++x) target[x] &= 0x00FFFFFFu;
  }
  return true;
}

void DibSurface::Blend(Size size, std::span<const std::uint32_t> pixels, Point at) {
  RECT clip{};
  // The loops below index by the stated size, so a span too short for it draws nothing.
  if (pixels.size() < static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) ||
      !Clip(size, at, clip)) {
    return;
  }
  GdiFlush();
  for (int y = clip.top; y < clip.bottom; ++y) {
    const std::uint32_t* source =
        pixels.data() + static_cast<std::size_t>(y - at.y) * static_cast<std::size_t>(size.width) + (clip.left - at.x);
    std::uint32_t* target = Row(y) + clip.left;
    for (LONG x = 0; x < clip.right - clip.left; ++x) {
      const std::uint32_t over = source[x];
      const std::uint32_t alpha = over >> 24;
      // The two ends of the alpha range skip the arithmetic, which would give the same colour.
      if (alpha == 255) {
        target[x] = over & 0x00FFFFFFu;
        continue;
      }
      if (alpha == 0) continue;
      const std::uint32_t under = target[x];
      std::uint32_t blended = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t a = (over >> shift) & 0xFF, b = (under >> shift) & 0xFF;
        // A weighted mean for one channel, where adding 127 rounds to the nearest value: 200 over
        // 100 at alpha 128 is (25600 + 12700 + 127) / 255 = 150. The colour must not be
        // premultiplied by its alpha.
        blended |= ((a * alpha + b * (255 - alpha) + 127) / 255) << shift;
      }
      target[x] = blended;
    }
  }
}

std::vector<std::uint8_t> DibSurface::ReadBack(Bounds area) const {
  if (area.width <= 0 || area.height <= 0) return {};
  std::vector<std::uint8_t> file = MakeBlackBmp32(area.width, area.height);
  RECT clip{};  // the part of the area on the surface, in surface coordinates
  // When no part of the area is on the surface, the black picture is returned as it is.
  if (file.empty() || !Clip({area.width, area.height}, {area.left, area.top}, clip)) return file;
  GdiFlush();
  const std::size_t stride = static_cast<std::size_t>(area.width) * 4;
  for (LONG y = clip.top; y < clip.bottom; ++y) {
    // For an area starting at left -5, surface column 0 lands five pixels, or 20 bytes, into the
    // output row.
    std::uint8_t* out = file.data() + kBmpHeaderBytes + static_cast<std::size_t>(y - area.top) * stride +
                        static_cast<std::size_t>(clip.left - area.left) * 4;
    const std::uint32_t* in = Row(y) + clip.left;
    for (LONG x = 0; x < clip.right - clip.left; ++x) {
      // The top byte is cleared so that the file holds zero there whatever GDI drawing left in it.
      const std::uint32_t pixel = in[x] & 0x00FFFFFFu;
      std::memcpy(out + static_cast<std::size_t>(x) * 4, &pixel, 4);
    }
  }
  return file;
}

}  // namespace ostrel::platform
