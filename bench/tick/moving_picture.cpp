/*
 * Computes a noisy colour pattern once and then animates it by copying a different screen-sized
 * part of it for each step, so a step costs an image copy and no pattern arithmetic. The window
 * builds its tile on construction; ShowStep stores the step and forces a paint, and paintEvent
 * turns that step into an offset into the tile. The tile and the offset both depend on the same
 * screen size, which keeps each copied part inside the tile.
 */
#include "moving_picture.h"

#include <QPainter>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace ostrel::bench {

namespace {

// A cheap integer hash for per-pixel noise that is the same on every run.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y) {
  // Unsigned arithmetic wraps by definition. The shifts fold high bits into the low ones, which
  // are the bits the noise is taken from.
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0xC2B2AE3Du;
  h ^= h >> 13;
  return h;
}

int Clamp255(double v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v); }

}  // namespace

QImage MakeMovingPictureTile(QSize screen) {
  const int w = screen.width(), h = screen.height();
  QImage base(w, h, QImage::Format_RGB32);
  constexpr double kTwoPi = 2 * std::numbers::pi;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(base.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // Whole periods across the screen keep the tile seamless.
      const double r = 128 + 110 * std::sin(kTwoPi * x / w);
      const double g = 128 + 110 * std::sin(kTwoPi * 2 * y / h + 1.0);
      const double b = 128 + 110 * std::sin(kTwoPi * (3.0 * x / w + 2.0 * y / h));
      const std::uint32_t n = Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      // Each channel takes its own five bits of the hash, giving -16 to 15. With waves between 18
      // and 238 the sums stay within 2 to 253.
      const int dr = static_cast<int>(n & 31) - 16;
      const int dg = static_cast<int>((n >> 5) & 31) - 16;
      const int db = static_cast<int>((n >> 10) & 31) - 16;
      row[x] = qRgb(Clamp255(r + dr), Clamp255(g + dg), Clamp255(b + db));
    }
  }
  // Offsets stay below one screen size, so two copies each way are enough for a part that starts
  // anywhere in the first.
  QImage tile(2 * w, 2 * h, QImage::Format_RGB32);
  QPainter painter(&tile);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  for (int ty = 0; ty < 2; ++ty) {
    for (int tx = 0; tx < 2; ++tx) painter.drawImage(tx * w, ty * h, base);
  }
  return tile;
}

// On a 1920x1080 screen, step 275 gives x = 1925 % 1920 = 5 and y = 825.
QPoint MovingPictureOffset(int step, QSize screen) {
  // Coprime-ish steps: the offset does not come back for a long time.
  return {(step * 7) % screen.width(), (step * 3) % screen.height()};
}

MovingPictureWindow::MovingPictureWindow(QSize screen) : screen_(screen), tile_(MakeMovingPictureTile(screen)) {
  setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
  // Holds because paintEvent covers the whole window; Qt then skips clearing it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(0, 0, screen.width(), screen.height());
}

// repaint() paints at once, where update() could merge several steps into one paint.
void MovingPictureWindow::ShowStep(int step) {
  step_ = step;
  repaint();
}

void MovingPictureWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(0, 0), tile_, QRect(MovingPictureOffset(step_, screen_), screen_));
}

}  // namespace ostrel::bench
