#include "platform/board.h"

#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "platform/bmp_file.h"
#include "platform/qt/native_widget.h"
#include "platform/qt/x11_layered.h"

namespace ostrel::platform {

namespace {

QColor ToQColor(Colour c) { return QColor(c.red, c.green, c.blue); }

// The board keeps its pixels in an image of its own size: drawings persist
// across repaints, and reading them back needs no screen access.
class BoardWidget : public QWidget {
 public:
  BoardWidget(QWidget* parent, const BoardDesign& design) : QWidget(parent), design_(design) {
    setMouseTracking(true);
    setCursor(ToQtCursor(design.cursor));
    // Painted wholly by us: no background fill first, so nothing flickers.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  DrawingBoard* board = nullptr;

  bool SetPicture(std::span<const std::uint8_t> file) {
    QImage decoded = QImage::fromData(file.data(), static_cast<int>(file.size()));
    if (decoded.isNull()) return false;
    picture_ = decoded.convertToFormat(QImage::Format_RGB32);
    Clear();
    return true;
  }

  void Clear() {
    EnsureSurface();
    PaintBackground();
    ShowNow();
  }

  void DrawRectangle(Point a, Point b) {
    EnsureSurface();
    const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    QPainter painter(&surface_);
    const int pen = std::max(1, design_.pen_width);
    // The outline as a frame of `pen` pixels just outside the filled area.
    painter.fillRect(QRect(QPoint(left - pen, top - pen), QPoint(right + pen - 1, bottom + pen - 1)),
                     ToQColor(design_.pen));
    painter.fillRect(QRect(left, top, right - left, bottom - top), ToQColor(design_.fill));
    painter.end();
    ShowNow();
  }

  ImageBytes ReadBack(Bounds area) const {
    if (area.width <= 0 || area.height <= 0) return {};
    ImageBytes file = MakeBlackBmp32(area.width, area.height);
    if (file.empty()) return {};
    const QImage& source = surface_;  // a null image is 0 x 0: nothing copied
    const int x0 = std::max(area.left, 0), x1 = std::min(area.left + area.width, source.width());
    const int y0 = std::max(area.top, 0), y1 = std::min(area.top + area.height, source.height());
    const std::size_t stride = std::size_t(area.width) * 4;
    for (int y = y0; y < y1 && x0 < x1; ++y) {
      std::uint8_t* out = file.data() + kBmpHeaderBytes + std::size_t(y - area.top) * stride +
                          std::size_t(x0 - area.left) * 4;
      const auto* in = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y)) + x0;
      for (int x = 0; x < x1 - x0; ++x) {
        const std::uint32_t pixel = in[x] & 0x00FFFFFFu;
        std::memcpy(out + std::size_t(x) * 4, &pixel, 4);
      }
    }
    return file;
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    EnsureSurface();
    QPainter painter(this);
    painter.drawImage(event->rect(), surface_, event->rect());
  }

  void resizeEvent(QResizeEvent*) override {
    if (!surface_.isNull() && surface_.size() != size()) {
      QImage grown(size(), QImage::Format_RGB32);
      surface_.swap(grown);
      PaintBackground();
      QPainter(&surface_).drawImage(0, 0, grown);
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && board && board->OnLeftButtonDown) board->OnLeftButtonDown(PointOf(event));
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (board && board->OnMouseMove) board->OnMouseMove(PointOf(event));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && board && board->OnLeftButtonUp) board->OnLeftButtonUp(PointOf(event));
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && board && board->OnDoubleClick) board->OnDoubleClick();
  }

 private:
  void EnsureSurface() {
    if (!surface_.isNull() && surface_.size() == size()) return;
    surface_ = QImage(size(), QImage::Format_RGB32);
    PaintBackground();
  }

  void PaintBackground() {
    surface_.fill(ToQColor(design_.background));
    if (!picture_.isNull()) QPainter(&surface_).drawImage(0, 0, picture_);
  }

  // Drawings made by one handler (a clear and a rectangle for every mouse
  // move) reach the screen together, as soon as the handler returns. A
  // colour-keyed window gets its new shape first, then the pixels, in one
  // go: the see-through part never flashes in the key colour, and the
  // screen never shows the cleared board between the two drawings.
  void ShowNow() {
    if (show_pending_) return;
    show_pending_ = true;
    QTimer::singleShot(0, this, [this] {
      show_pending_ = false;
      if (!isVisible()) return;
      ReshapeLayeredNow(window());
      repaint();
    });
  }

  BoardDesign design_;
  bool show_pending_ = false;
  QImage picture_;
  QImage surface_;
};

BoardWidget* BoardOf(const Widget& widget) { return static_cast<BoardWidget*>(QtWidgetOf(widget)); }

QWidget* MakeBoard(Widget& parent, Bounds bounds, const BoardDesign& design) {
  auto* board = new BoardWidget(QtWidgetOf(parent), design);
  board->setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
  board->show();  // shown with its parent
  return board;
}

}  // namespace

DrawingBoard::DrawingBoard(Widget& parent, Bounds bounds, BoardDesign design)
    : Widget(WrapNative(MakeBoard(parent, bounds, design))) {
  BoardOf(*this)->board = this;
}

DrawingBoard::~DrawingBoard() {
  if (BoardWidget* board = BoardOf(*this)) board->board = nullptr;
}

bool DrawingBoard::SetBackgroundPicture(std::span<const std::uint8_t> image_file) {
  BoardWidget* board = BoardOf(*this);
  return board && !image_file.empty() && board->SetPicture(image_file);
}

void DrawingBoard::Clear() {
  if (BoardWidget* board = BoardOf(*this)) board->Clear();
}

void DrawingBoard::DrawRectangle(Point a, Point b) {
  if (BoardWidget* board = BoardOf(*this)) board->DrawRectangle(a, b);
}

ImageBytes DrawingBoard::ReadBackBmp(Bounds area) const {
  BoardWidget* board = BoardOf(*this);
  return board ? board->ReadBack(area) : ImageBytes{};
}

}  // namespace ostrel::platform
