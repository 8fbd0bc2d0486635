// Screen capture, pointer position and screen size against known content
// shown on a real X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QWidget>
#include <QtTest/QTest>

#include <climits>
#include <cstring>
#include <memory>

#include "platform/bmp_file.h"
#include "platform/qt/x11_screen.h"
#include "platform/screen.h"

namespace ostrel::platform {
namespace {

// The colour the test pattern has at (x, y) of its widget: every pixel of a
// 256 x 256 area differs from its neighbours and no pixel is black.
std::uint32_t PatternAt(int x, int y, std::uint32_t seed) {
  return ((std::uint32_t(x) * 7 + seed) & 0xFF) << 16 | ((std::uint32_t(y) * 13 + seed) & 0xFF) << 8 |
         ((std::uint32_t(x ^ y) | 1) & 0xFF);
}

// A frameless window at a fixed place showing a pattern (or one colour).
class PatternWindow : public QWidget {
 public:
  PatternWindow(QRect geometry, std::uint32_t seed) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(geometry);
    Fill(seed);
  }
  void Fill(std::uint32_t seed) {
    picture_ = QImage(width(), height(), QImage::Format_RGB32);
    for (int y = 0; y < height(); ++y) {
      for (int x = 0; x < width(); ++x) picture_.setPixel(x, y, PatternAt(x, y, seed));
    }
    update();
  }
  void FillWith(QRgb colour) {
    picture_.fill(colour);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
  }

 private:
  QImage picture_;
};

std::uint32_t U32At(const ImageBytes& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The BMP's pixel (x, y) as 0xRRGGBB, checking its fourth byte is 0.
std::uint32_t BmpPixel(const ImageBytes& bmp, int width, int x, int y) {
  const std::uint32_t raw = U32At(bmp, kBmpHeaderBytes + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4);
  EXPECT_EQ(raw >> 24, 0u) << "fourth byte at " << x << "," << y;
  return raw & 0xFFFFFF;
}

void ExpectBmpHeader(const ImageBytes& bmp, int width, int height) {
  ASSERT_EQ(bmp.size(), kBmpHeaderBytes + std::size_t(width) * std::size_t(height) * 4);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(U32At(bmp, 2), bmp.size());
  EXPECT_EQ(std::int32_t(U32At(bmp, 18)), width);
  EXPECT_EQ(std::int32_t(U32At(bmp, 22)), -height);  // top-down
  EXPECT_EQ(bmp[28], 32);
  EXPECT_EQ(U32At(bmp, 30), 0u);  // BI_RGB
}

// Waits (running the event loop) until `done` holds, at most 5 s.
template <typename Condition>
bool WaitFor(Condition done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 5000) return false;
    QTest::qWait(10);
  }
  return true;
}

constexpr QRect kTopLeft{0, 0, 200, 150};
constexpr QRect kBottomRight{1720, 930, 200, 150};
constexpr QRect kMiddle{700, 400, 300, 200};
constexpr std::uint32_t kTopLeftSeed = 3;
constexpr std::uint32_t kBottomRightSeed = 101;
constexpr std::uint32_t kMiddleSeed = 57;

// Three pattern windows: at the screen's top-left corner, its bottom-right
// corner and in the middle.
class CaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    windows_[0] = std::make_unique<PatternWindow>(kTopLeft, kTopLeftSeed);
    windows_[1] = std::make_unique<PatternWindow>(kBottomRight, kBottomRightSeed);
    windows_[2] = std::make_unique<PatternWindow>(kMiddle, kMiddleSeed);
    for (auto& window : windows_) {
      window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Until each corner of each window shows its pattern.
    ASSERT_TRUE(WaitFor([] {
      for (const auto& [rect, seed] : {std::pair{kTopLeft, kTopLeftSeed},
                                       {kBottomRight, kBottomRightSeed}, {kMiddle, kMiddleSeed}}) {
        const ImageBytes bmp = CaptureScreenRect(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1);
        if (bmp.empty()) return false;
        const int w = rect.width();
        const int h = rect.height();
        if (U32At(bmp, kBmpHeaderBytes) != PatternAt(0, 0, seed)) return false;
        if ((U32At(bmp, bmp.size() - 4)) != PatternAt(w - 1, h - 1, seed)) return false;
      }
      return true;
    }));
  }
  static void TearDownTestSuite() {
    for (auto& window : windows_) window.reset();
  }
  void TearDown() override { x11::SetSharedMemoryAllowed(true); }

  static inline std::unique_ptr<PatternWindow> windows_[3];
};

TEST_F(CaptureTest, ScreenSizeIsTheXScreens) {
  EXPECT_EQ(PrimaryScreenSize(), (Size{1920, 1080}));
}

// Each case: a rectangle as passed, and the pattern window expected at each
// pixel of the normalised area (black where no window or off the screen).
TEST_F(CaptureTest, RectanglesGiveThePixelsOnScreenAndBlackBeyondIt) {
  const struct {
    const char* name;
    int left, top, right, bottom;
  } cases[] = {
      {"inside one window", 730, 420, 861, 497},
      {"one whole window", 700, 400, 1000, 600},
      {"across a window's edge", 690, 590, 720, 610},
      {"beyond the top-left corner", -16, -8, 24, 32},
      {"beyond the bottom-right corner", 1900, 1060, 1950, 1100},
      {"wholly off the screen", 2000, 2000, 2010, 2005},
      {"wholly above the screen", 10, -50, 30, -20},
      {"inverted", 861, 497, 730, 420},
      {"inverted horizontally", 861, 420, 730, 497},
      {"one pixel", 1919, 1079, 1920, 1080},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int x0 = std::min(c.left, c.right);
    const int y0 = std::min(c.top, c.bottom);
    const int width = std::abs(c.right - c.left);
    const int height = std::abs(c.bottom - c.top);
    const ImageBytes bmp = CaptureScreenRect(c.left, c.top, c.right, c.bottom);
    ExpectBmpHeader(bmp, width, height);
    if (HasFatalFailure()) continue;
    int mismatches = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const QPoint on_screen(x0 + x, y0 + y);
        std::uint32_t expected = 0;  // off the screen: black
        bool known = !QRect(0, 0, 1920, 1080).contains(on_screen);
        for (const auto& [rect, seed] : {std::pair{kTopLeft, kTopLeftSeed},
                                         {kBottomRight, kBottomRightSeed}, {kMiddle, kMiddleSeed}}) {
          if (rect.contains(on_screen)) {
            expected = PatternAt(on_screen.x() - rect.left(), on_screen.y() - rect.top(), seed);
            known = true;
          }
        }
        if (known && BmpPixel(bmp, width, x, y) != expected && ++mismatches <= 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << BmpPixel(bmp, width, x, y)
                        << " instead of " << expected;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_F(CaptureTest, InvertedRectangleGivesTheSameBytesAsTheNormalisedOne) {
  const ImageBytes normal = CaptureScreenRect(-5, 100, 150, 300);
  EXPECT_EQ(CaptureScreenRect(150, 300, -5, 100), normal);
  EXPECT_EQ(CaptureScreenRect(-5, 300, 150, 100), normal);
}

TEST_F(CaptureTest, EmptyRectanglesGiveNoBytes) {
  EXPECT_TRUE(CaptureScreenRect(0, 0, 0, 0).empty());
  EXPECT_TRUE(CaptureScreenRect(50, 50, 50, 100).empty());
  EXPECT_TRUE(CaptureScreenRect(50, 50, 100, 50).empty());
  EXPECT_TRUE(CaptureScreenRect(3000, 20, 3000, 10).empty());
  // Too large for a BMP's 32-bit size fields.
  EXPECT_TRUE(CaptureScreenRect(0, 0, 65535, 65535).empty());
  EXPECT_TRUE(CaptureScreenRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX).empty());
}

TEST_F(CaptureTest, WholeScreenHasTheRightHeaderAndContent) {
  const ImageBytes bmp = CaptureScreenRect(0, 0, 1920, 1080);
  ExpectBmpHeader(bmp, 1920, 1080);
  EXPECT_EQ(x11::LastCaptureMethod(), x11::CaptureMethod::kSharedMemory);
  EXPECT_EQ(BmpPixel(bmp, 1920, 0, 0), PatternAt(0, 0, kTopLeftSeed));
  EXPECT_EQ(BmpPixel(bmp, 1920, 1919, 1079), PatternAt(199, 149, kBottomRightSeed));
  EXPECT_EQ(BmpPixel(bmp, 1920, 800, 450), PatternAt(100, 50, kMiddleSeed));
}

TEST_F(CaptureTest, SharedMemoryAndGetImageGiveIdenticalBytes) {
  for (const QRect r : {QRect(0, 0, 1920, 1080), QRect(-30, 1000, 300, 200), QRect(701, 401, 17, 3)}) {
    SCOPED_TRACE(r.x());
    x11::SetSharedMemoryAllowed(true);
    const ImageBytes shared = CaptureScreenRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    EXPECT_EQ(x11::LastCaptureMethod(), x11::CaptureMethod::kSharedMemory);
    x11::SetSharedMemoryAllowed(false);
    const ImageBytes direct = CaptureScreenRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    EXPECT_EQ(x11::LastCaptureMethod(), x11::CaptureMethod::kGetImage);
    EXPECT_FALSE(shared.empty());
    EXPECT_TRUE(shared == direct);
  }
}

// The shared buffer is reused, grown and freed: each capture still shows the
// screen as it is now, not an earlier capture's pixels.
TEST_F(CaptureTest, EachCaptureShowsTheScreenAsItIsNow) {
  PatternWindow window(QRect(1200, 100, 64, 48), 0);
  window.FillWith(0xFF204060);
  window.show();
  ASSERT_TRUE(WaitFor([] {
    const ImageBytes bmp = CaptureScreenRect(1200, 100, 1264, 148);
    return !bmp.empty() && U32At(bmp, bmp.size() - 4) == 0x204060;
  }));
  const ImageBytes before = CaptureScreenRect(1200, 100, 1264, 148);

  window.FillWith(0xFFA0C0E0);
  ASSERT_TRUE(WaitFor([] {
    const ImageBytes bmp = CaptureScreenRect(1200, 100, 1264, 148);
    return U32At(bmp, kBmpHeaderBytes) == 0xA0C0E0;
  }));
  CaptureScreenRect(0, 0, 1920, 1080);  // grows the buffer
  x11::FreeCaptureBuffer();
  x11::FreeCaptureBuffer();  // harmless twice
  const ImageBytes after = CaptureScreenRect(1200, 100, 1264, 148);
  EXPECT_EQ(x11::LastCaptureMethod(), x11::CaptureMethod::kSharedMemory);
  ASSERT_EQ(after.size(), before.size());
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) ASSERT_EQ(BmpPixel(after, 64, x, y), 0xA0C0E0u) << x << "," << y;
  }
}

// The screen shrinks (RandR) while the program runs: the size and the
// captures follow the server at once; what no longer lies on the screen
// comes back black, and the shared-memory path keeps working.
TEST_F(CaptureTest, AfterTheScreenShrinksSizeAndCapturesFollowIt) {
  const auto resize = [](const char* size) { return QProcess::execute("xrandr", {"--fb", size}) >= 0; };
  ASSERT_TRUE(resize("1280x720"));
  const bool shrunk = WaitFor([] { return PrimaryScreenSize() == Size{1280, 720}; });
  // Across the new right edge: the middle window's right part stays on the screen.
  const ImageBytes bmp = CaptureScreenRect(900, 450, 1400, 500);
  const x11::CaptureMethod method = x11::LastCaptureMethod();
  resize("1920x1080");
  ASSERT_TRUE(shrunk) << "size still " << PrimaryScreenSize().width << "x" << PrimaryScreenSize().height;
  ExpectBmpHeader(bmp, 500, 50);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(method, x11::CaptureMethod::kSharedMemory);
  EXPECT_EQ(BmpPixel(bmp, 500, 0, 0), PatternAt(200, 50, kMiddleSeed));
  EXPECT_EQ(BmpPixel(bmp, 500, 99, 49), PatternAt(299, 99, kMiddleSeed));
  EXPECT_EQ(BmpPixel(bmp, 500, 380, 0), 0u);  // x 1280: beyond the smaller screen
  EXPECT_EQ(BmpPixel(bmp, 500, 499, 49), 0u);
  EXPECT_TRUE(WaitFor([] { return PrimaryScreenSize() == Size{1920, 1080}; }));
}

TEST(PointerPosition, FollowsThePointerMovedByXdotool) {
  for (const QPoint p : {QPoint(321, 654), QPoint(0, 0), QPoint(1919, 1079), QPoint(960, 17)}) {
    ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())}), 0);
    EXPECT_EQ(PointerPosition(), (Point{p.x(), p.y()}));
  }
}

}  // namespace
}  // namespace ostrel::platform
