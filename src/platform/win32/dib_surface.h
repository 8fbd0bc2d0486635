#pragma once
// Pixels kept in a 32-bit top-down DIB section, 0x00RRGGBB each, with a
// memory DC that GDI can draw into and paint from.
#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/geometry.h"
#include "platform/win32/handles.h"

namespace ostrel::platform {

class DibSurface {
 public:
  // All black. A surface of no pixels (or one GDI refuses) has size 0 x 0.
  explicit DibSurface(Size size);
  DibSurface(const DibSurface&) = delete;
  DibSurface& operator=(const DibSurface&) = delete;
  ~DibSurface();

  Size PixelSize() const { return size_; }
  HDC Dc() const { return dc_.get(); }
  std::uint32_t* Row(int y) { return pixels_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(size_.width); }
  const std::uint32_t* Row(int y) const {
    return pixels_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(size_.width);
  }

  void Fill(Colour colour);
  // `source`'s pixels where both surfaces have them, at the same places.
  void CopyOverlap(const DibSurface& source);
  // One of our own 32-bit top-down BMP files, copied row by row: captures
  // arrive in this layout at every tick. False when `file` is not one.
  bool BlitBmp32(std::span<const std::uint8_t> file, Point at);
  // Decoded 0xAARRGGBB pixels laid over the surface, blended by their alpha.
  void Blend(Size size, std::span<const std::uint32_t> pixels, Point at);
  // A BMP of `area`; pixels beyond the surface are black. Empty for an
  // empty area.
  std::vector<std::uint8_t> ReadBack(Bounds area) const;

 private:
  // Cut to the surface: the part of a picture of `size` at `at` that lands
  // on it, as surface coordinates. False when nothing does.
  bool Clip(Size size, Point at, RECT& on_surface) const;

  Size size_;
  std::uint32_t* pixels_ = nullptr;
  UniqueBitmap bitmap_;
  UniqueMemoryDc dc_;  // declared after the bitmap: deleted before it
  HGDIOBJ original_bitmap_ = nullptr;
};

}  // namespace ostrel::platform
