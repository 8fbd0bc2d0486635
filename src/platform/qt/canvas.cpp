/*
 * Keeps a picture in memory that can be resized, drawn on with image or cursor files, and read
 * back as a BMP file. The pixels sit in a QImage inside a hidden Qt widget; each method called
 * after construction fetches that widget first and gives up when there is none. Files in the
 * program's own 32-bit layout are copied straight into the image, while other formats go through
 * Qt's decoders and a painter.
 */
#include "platform/canvas.h"

#include <QImage>
#include <QPainter>
#include <cstring>

#include "platform/bmp_file.h"
#include "platform/qt/native_widget.h"

namespace ostrel::platform {

namespace {

// The canvas's pixels live in a QImage held by its (never shown) widget.
class CanvasWidget : public QWidget {
 public:
  CanvasWidget(QWidget* parent, Size size) : QWidget(parent), image(size.width, size.height, QImage::Format_RGB32) {
    // A new QImage has undefined contents, so it must be filled before anything reads it.
    image.fill(Qt::black);
    // Hidden explicitly, so that Qt does not show it along with its parent.
    setVisible(false);
  }
  QImage image;
};

CanvasWidget* CanvasOf(const Widget& widget) { return static_cast<CanvasWidget*>(QtWidgetOf(widget)); }

QWidget* MakeCanvas(Widget& parent, Bounds bounds) {
  auto* canvas = new CanvasWidget(QtWidgetOf(parent), {bounds.width, bounds.height});
  canvas->setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
  return canvas;
}

// Our own 32-bit top-down BMPs are copied row by row without a decoder:
// captures arrive in this layout at every tick.
bool BlitBmp32(QImage& target, std::span<const std::uint8_t> file, Point at) {
  Size size;
  const std::uint8_t* rows = Bmp32Rows(file, size);
  // False means "not this layout", not "broken file": DrawImage then tries Qt's decoders.
  if (!rows) return false;
  // Clip to the canvas. A 10 x 10 picture at (-3, 2) on a 100 x 100 canvas gives columns 0 to 7
  // and rows 2 to 12, ends excluded; each row is then read from its pixel 3 on, 7 pixels long.
  const int left = std::max(0, at.x);
  const int top = std::max(0, at.y);
  const int right = std::min(target.width(), at.x + size.width);
  const int bottom = std::min(target.height(), at.y + size.height);
  // A picture wholly outside the canvas counts as drawn; false would have it decoded for nothing.
  if (left >= right || top >= bottom) return true;
  const std::size_t row_bytes = std::size_t(size.width) * 4;
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* source = rows + std::size_t(y - at.y) * row_bytes + std::size_t(left - at.x) * 4;
    auto* target_row = reinterpret_cast<std::uint32_t*>(target.scanLine(y)) + left;
    std::memcpy(target_row, source, std::size_t(right - left) * 4);
    // RGB32 wants 0xFF in the unused byte; BMP writers usually leave it 0.
    for (int x = 0; x < right - left; ++x) target_row[x] |= 0xFF000000u;
  }
  return true;
}

}  // namespace

Canvas::Canvas(Widget& parent, Bounds bounds) : Widget(WrapNative(MakeCanvas(parent, bounds))) {}

// Keeps the old picture at the top-left corner: shrinking cuts it off, growing adds black.
// Negative sizes are ignored.
void Canvas::SetPixelSize(Size size) {
  CanvasWidget* canvas = CanvasOf(*this);
  if (!canvas || size.width < 0 || size.height < 0) return;
  QImage resized(size.width, size.height, QImage::Format_RGB32);
  resized.fill(Qt::black);
  {
    // The inner scope ends the painter before the image it paints on is moved away.
    QPainter painter(&resized);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, canvas->image);
  }
  canvas->image = std::move(resized);
  canvas->resize(size.width, size.height);
}

Size Canvas::PixelSize() const {
  CanvasWidget* canvas = CanvasOf(*this);
  return canvas ? Size{canvas->image.width(), canvas->image.height()} : Size{};
}

bool Canvas::DrawImage(std::span<const std::uint8_t> image_file, Point at) {
  CanvasWidget* canvas = CanvasOf(*this);
  if (!canvas || image_file.empty()) return false;
  if (BlitBmp32(canvas->image, image_file, at)) return true;
  const QImage decoded = QImage::fromData(image_file.data(), static_cast<int>(image_file.size()));
  if (decoded.isNull()) return false;
  QPainter painter(&canvas->image);
  painter.drawImage(at.x, at.y, decoded);
  return true;
}

// No hot spot is applied: `at` is where the picture's top-left corner goes.
bool Canvas::DrawCursorImage(std::span<const std::uint8_t> cursor_file, Point at) {
  CanvasWidget* canvas = CanvasOf(*this);
  if (!canvas || cursor_file.empty()) return false;
  // Qt's icon reader turns the AND mask into alpha, which the painter honours.
  const QImage cursor = QImage::fromData(cursor_file.data(), static_cast<int>(cursor_file.size()), "ICO");
  if (cursor.isNull()) return false;
  QPainter painter(&canvas->image);
  painter.drawImage(at.x, at.y, cursor);
  return true;
}

ImageBytes Canvas::ReadBackBmp() const {
  CanvasWidget* canvas = CanvasOf(*this);
  if (!canvas || canvas->image.isNull() || Bmp32FileBytes(canvas->image.width(), canvas->image.height()) == 0) return {};
  const QImage& image = canvas->image;
  ImageBytes file = MakeBlackBmp32(image.width(), image.height());
  const std::size_t row_bytes = std::size_t(image.width()) * 4;
  for (int y = 0; y < image.height(); ++y) {
    // Rows of 32-bit pixels have no padding in either layout, so each is copied whole, fourth byte
    // included.
    std::memcpy(file.data() + kBmpHeaderBytes + std::size_t(y) * row_bytes, image.constScanLine(y), row_bytes);
  }
  return file;
}

}  // namespace ostrel::platform
