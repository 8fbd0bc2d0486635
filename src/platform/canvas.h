#pragma once
// A drawing surface that keeps what is drawn on it, whether shown or not.
#include <cstdint>
#include <span>

#include "platform/geometry.h"
#include "platform/widget.h"

namespace ostrel::platform {

class Canvas : public Widget {
 public:
  // Created hidden; its pixel size starts as the design size.
  Canvas(Widget& parent, Bounds bounds);

  // Gives the surface a new pixel size; pixels inside both sizes are kept,
  // new ones are black.
  void SetPixelSize(Size size);
  Size PixelSize() const;

  // Decodes a whole image file and draws it with its top-left corner at
  // `at`, in its own size; what falls outside the surface is cut off and
  // pixels it does not cover keep what they held. False when the bytes do
  // not decode (the surface is then unchanged).
  bool DrawImage(std::span<const std::uint8_t> image_file, Point at);

  // Draws a .cur/.ico file through its mask (transparent pixels leave the
  // surface as it is) with the image's top-left corner at `at`.
  bool DrawCursorImage(std::span<const std::uint8_t> cursor_file, Point at);

  // The whole surface as a BMP file.
  ImageBytes ReadBackBmp() const;
};

}  // namespace ostrel::platform
