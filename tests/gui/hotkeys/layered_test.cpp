// Layered windows on a real X server with a compositing manager: what the
// screen shows and where clicks go. The same tests run with and without a
// window manager (which puts frames around windows).
#include <QColor>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/layered.h"
#include "platform/shape.h"
#include "support.h"

namespace ostrel::platform {
namespace {

using test::SolidWindow;
// Layered windows stay above the background even when a window manager raises
// the background on a click that passed through.
constexpr test::Stacking kOnTop = test::Stacking::AlwaysOnTop;

const QColor kBelow(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 200, 0);
const QColor kWhite(255, 255, 255);
const QRect kArea(200, 150, 300, 240);  // the layered window, on top of the background

QColor Blend(QColor below, QColor above, int alpha) {
  auto mix = [&](int b, int a) { return (a * alpha + b * (255 - alpha) + 127) / 255; };
  return QColor(mix(below.red(), above.red()), mix(below.green(), above.green()),
                mix(below.blue(), above.blue()));
}

bool Near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string Describe(QColor c) {
  return "rgb(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
         std::to_string(c.blue()) + ")";
}

// Waits until the screen shows `expected` at `where` (the compositor paints
// asynchronously), then checks it.
void ExpectScreen(QPoint where, QColor expected, int tolerance = 3) {
  test::WaitUntil([&] { return Near(test::ScreenPixel(where), expected, tolerance); }, 3000);
  const QColor actual = test::ScreenPixel(where);
  EXPECT_TRUE(Near(actual, expected, tolerance))
      << "at " << where.x() << "," << where.y() << ": screen " << Describe(actual)
      << ", expected " << Describe(expected);
}

// Clicks at a screen point; returns after the click had time to arrive.
void Click(QPoint where) {
  test::Xdotool({"mousemove", QString::number(where.x()), QString::number(where.y()), "click",
                 "1"});
  test::Settle(200);
}

class Layered : public testing::Test {
 protected:
  void SetUp() override {
    below = std::make_unique<SolidWindow>(kBelow, QRect(0, 0, 900, 700));
    test::ShowAndWait(*below);
  }

  std::unique_ptr<SolidWindow> below;
};

TEST_F(Layered, OpacityBlendsWithWhatIsBelow) {
  struct Case {
    int alpha;
    bool apply_before_show;
  };
  for (const Case c : {Case{80, true}, Case{150, false}}) {
    SCOPED_TRACE(c.alpha);
    SolidWindow window(kRed, kArea, kOnTop);
    if (c.apply_before_show) {
      EXPECT_NE(ApplyLayeredStyle(window.winId(), c.alpha), 0);
    }
    test::ShowAndWait(window);
    if (!c.apply_before_show) {
      EXPECT_NE(ApplyLayeredStyle(window.winId(), c.alpha), 0);
    }
    ExpectScreen(kArea.center(), Blend(kBelow, kRed, c.alpha));
    ExpectScreen(kArea.topLeft() + QPoint(2, 2), Blend(kBelow, kRed, c.alpha));
    Click(kArea.center());
    EXPECT_EQ(window.presses, 1) << "a translucent window still takes clicks";
  }
}

TEST_F(Layered, Alpha256IsInvisibleAndLetsClicksThrough) {
  SolidWindow window(kRed, kArea, kOnTop);
  EXPECT_NE(ApplyLayeredStyle(window.winId(), 256), 0);
  test::ShowAndWait(window);
  ExpectScreen(kArea.center(), kBelow, 0);
  Click(kArea.center());
  EXPECT_EQ(window.presses, 0);
  EXPECT_EQ(below->presses, 1);
}

TEST_F(Layered, ColourKeyShowsAndPassesWhatIsBelowAndFollowsRepaints) {
  SolidWindow window(kWhite, kArea, kOnTop);
  const QRect square(40, 40, 100, 80);  // in window coordinates
  window.SetSquare(square, kGreen);
  EXPECT_NE(ApplyLayeredStyle(window.winId(), 80, 0xFFFFFF), 0);
  test::ShowAndWait(window);

  const QPoint keyed = kArea.topLeft() + QPoint(200, 180);
  const QPoint opaque = kArea.topLeft() + square.center();
  ExpectScreen(keyed, kBelow, 0);
  ExpectScreen(opaque, Blend(kBelow, kGreen, 80));
  Click(keyed);
  EXPECT_EQ(below->presses, 1);
  EXPECT_EQ(window.presses, 0);
  Click(opaque);
  EXPECT_EQ(window.presses, 1);

  // The square moves: the shape follows the new pixels.
  window.SetSquare(QRect(180, 150, 60, 40), kGreen);
  ExpectScreen(keyed, Blend(kBelow, kGreen, 80));
  ExpectScreen(opaque, kBelow, 0);
  Click(opaque);
  EXPECT_EQ(below->presses, 2);
  Click(keyed);
  EXPECT_EQ(window.presses, 2);
}

TEST_F(Layered, KeyedWindowWithAlphaZeroIsOpaqueApartFromTheKey) {
  const QColor key(255, 0, 128);  // 0x00BBGGRR below
  SolidWindow window(key, kArea, kOnTop);
  window.SetSquare(QRect(40, 40, 100, 80), kGreen);
  EXPECT_NE(ApplyLayeredStyle(window.winId(), 0, 0x008000FF), 0);
  test::ShowAndWait(window);
  ExpectScreen(kArea.topLeft() + QPoint(90, 80), kGreen, 0);
  ExpectScreen(kArea.topLeft() + QPoint(200, 180), kBelow, 0);
}

TEST_F(Layered, ClickThroughWindowNeverReceivesClicksUntilMadeSolidAgain) {
  SolidWindow window(kRed, kArea, kOnTop);
  EXPECT_NE(ApplyLayeredStyle(window.winId(), 150, 0, true), 0);
  EXPECT_EQ(ExtendedStyle(window.winId()), kExStyleLayered | kExStyleTransparent);
  test::ShowAndWait(window);
  ExpectScreen(kArea.center(), Blend(kBelow, kRed, 150));
  Click(kArea.center());
  Click(kArea.topLeft() + QPoint(1, 1));
  EXPECT_EQ(window.presses, 0);
  EXPECT_EQ(below->presses, 2);

  // Without click-through the window is hit again and loses the style.
  EXPECT_NE(ApplyLayeredStyle(window.winId(), 150), 0);
  EXPECT_EQ(ExtendedStyle(window.winId()), kExStyleLayered);
  Click(kArea.center());
  EXPECT_EQ(window.presses, 1);
}

TEST_F(Layered, ClickThroughAppliedToAShownWindow) {
  for (const int alpha : {0, 150}) {
    SCOPED_TRACE(alpha);
    SolidWindow window(kRed, kArea, kOnTop);
    test::ShowAndWait(window);
    EXPECT_NE(ApplyLayeredStyle(window.winId(), alpha, 0, true), 0);
    ExpectScreen(kArea.center(), Blend(kBelow, kRed, alpha));
    below->presses = 0;
    Click(kArea.center());
    Click(kArea.bottomRight() - QPoint(1, 1));
    EXPECT_EQ(window.presses, 0);
    EXPECT_EQ(below->presses, 2);
  }
}

TEST_F(Layered, ClipToAPicturesOpaquePixelsOutlastsTheLayeredStyle) {
  SolidWindow window(kRed, kArea, kOnTop);
  // An L of 20-pixel arms in a 100 x 100 picture; the window is larger still.
  std::vector<Colour> picture;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) picture.push_back(x < 20 || y < 20 ? Colour{0, 255, 0} : Colour{255, 255, 255});
  }
  EXPECT_NE(ClipToOpaquePixels(window.winId(), {100, 100}, picture, {255, 255, 255}), 0);
  EXPECT_NE(ApplyLayeredStyle(window.winId(), 150), 0);  // after the clip, as the markers do it
  test::ShowAndWait(window);

  const QPoint arm = kArea.topLeft() + QPoint(10, 90);
  const QPoint white = kArea.topLeft() + QPoint(20, 20);
  const QPoint beyond = kArea.topLeft() + QPoint(150, 10);
  ExpectScreen(arm, Blend(kBelow, kRed, 150));  // the window's own fill, not the picture's
  ExpectScreen(kArea.topLeft() + QPoint(99, 19), Blend(kBelow, kRed, 150));
  ExpectScreen(white, kBelow, 0);
  ExpectScreen(beyond, kBelow, 0);
  Click(white);
  Click(beyond);
  EXPECT_EQ(window.presses, 0);
  EXPECT_EQ(below->presses, 2);
  Click(arm);
  EXPECT_EQ(window.presses, 1);
  EXPECT_EQ(ClipToOpaquePixels(window.winId(), {100, 100}, std::span(picture).first(99), {255, 255, 255}), 0)
      << "a picture shorter than its size";
}

TEST(LayeredOther, RefusesWindowsThatAreNotOurs) {
  EXPECT_EQ(ApplyLayeredStyle(0, 80), 0);
  EXPECT_EQ(ApplyLayeredStyle(0x7FFFFFF, 80), 0);
  EXPECT_EQ(ExtendedStyle(0x7FFFFFF), 0u);
}

}  // namespace
}  // namespace ostrel::platform
