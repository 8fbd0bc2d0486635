#pragma once
// A drawing board: a visible control that shows a background colour, an
// optional background picture, and what is drawn on it, and reports the
// mouse. What a handler draws reaches the screen together, as soon as the
// handler returns.
#include <cstdint>
#include <functional>
#include <span>

#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/widget.h"

namespace ostrel::platform {

struct BoardDesign {
  Colour background{255, 255, 255};
  CursorShape cursor = CursorShape::Arrow;
  Colour pen{0, 0, 0};
  int pen_width = 1;
  Colour fill{255, 255, 255};
};

class DrawingBoard : public Widget {
 public:
  DrawingBoard(Widget& parent, Bounds bounds, BoardDesign design = {});
  ~DrawingBoard() override;

  // Decodes a whole image file and shows it from the top-left corner under
  // anything drawn later; erases what was drawn. False (and no change) when
  // the bytes do not decode.
  bool SetBackgroundPicture(std::span<const std::uint8_t> image_file);
  // Erases the drawings: the background colour, then the picture.
  void Clear();
  // A rectangle with corners `a` and `b` in either order: the fill covers
  // exactly the pixels from the smaller to the larger corner (larger edges
  // exclusive); the pen's outline lies around it, outside those pixels.
  void DrawRectangle(Point a, Point b);
  // The board's pixels inside `area` as a BMP file of the area's size;
  // parts beyond the board come back black, an empty area gives empty bytes.
  ImageBytes ReadBackBmp(Bounds area) const;

  // Positions in the board's client coordinates.
  std::function<void(Point)> OnLeftButtonDown;
  std::function<void(Point)> OnMouseMove;
  std::function<void(Point)> OnLeftButtonUp;
  // The second press of a double-click comes only as this, not as a press.
  std::function<void()> OnDoubleClick;
};

}  // namespace ostrel::platform
