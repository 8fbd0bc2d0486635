// The marker host and its four markers through the real main window on a
// real X server: where loading puts them (and that it leaves the area
// alone), the colour of a pressed marker, and who takes them down.
#include <gtest/gtest.h>

#include <QColor>
#include <QPoint>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "gui/hotkeys/support.h"
#include "markers/marker_host_window.h"
#include "support/pump.h"
#include "support/x11_helpers.h"

namespace ostrel::markers {
namespace {

using platform::Point;

class MarkersTest : public testing::Test {
 protected:
  void SetUp() override {
    window.Load();
    ASSERT_TRUE(test::PumpUntil([&] { return test::IsShownOnScreen(window.SystemHandle()); }));
  }

  // Ticks or unticks 提示 as a click on it would.
  void SetHint(bool ticked) {
    window.选择框2.SetTicked(ticked);
    window.SwitchMarkers();
  }

  // Each marker where the program has it and where the server shows it.
  void ExpectMarkersAt(const std::vector<Point>& expected, const std::string& what) {
    ASSERT_NE(window.MarkerHost(), nullptr);
    for (Corner c : kCorners) {
      CornerMarker& marker = window.MarkerHost()->MarkerAt(c);
      const Point want = expected[static_cast<int>(c)];
      EXPECT_EQ(marker.Position(), want) << what << ", corner " << static_cast<int>(c);
      EXPECT_TRUE(test::PumpUntil([&] {
        int x = 0, y = 0;
        test::WindowOrigin(marker.SystemHandle(), x, y);
        return test::IsShownOnScreen(marker.SystemHandle()) && Point{x, y} == want;
      })) << what << ": not shown there, corner " << static_cast<int>(c);
    }
  }

  app::AppState state;
  app::MainWindow window{state};
};

TEST_F(MarkersTest, LoadingPlacesTheMarkersAndLeavesTheAreaAsItWas) {
  struct Case {
    const char* what;
    app::ScreenRect rect;
    std::vector<Point> at;  // top-left, top-right, bottom-right, bottom-left
  };
  const std::vector<Case> cases = {
      {"a rectangle", {100, 200, 500, 400}, {{91, 191}, {467, 191}, {467, 367}, {91, 367}}},
      {"empty: around the screen's middle", {0, 0, 0, 0}, {{860, 440}, {1060, 440}, {1060, 640}, {860, 640}}},
      // The pairs disagree; each marker keeps its own placement.
      {"zero width", {300, 100, 300, 400}, {{860, 440}, {1060, 440}, {267, 367}, {291, 367}}},
  };
  for (const Case& c : cases) {
    state.RecordRect = c.rect;
    state.MarkerDragSync = 1;  // left over from an earlier drag
    SetHint(true);
    EXPECT_EQ(state.MarkersShown, 1) << c.what;
    ExpectMarkersAt(c.at, c.what);
    EXPECT_EQ(state.RecordRect, c.rect) << c.what;
    EXPECT_EQ(state.MarkerDragSync, 0) << c.what;

    SetHint(false);
    EXPECT_EQ(state.MarkersShown, 0) << c.what;
    for (Corner corner : kCorners) {
      const platform::WindowHandle marker = window.MarkerHost()->MarkerAt(corner).SystemHandle();
      EXPECT_TRUE(test::PumpUntil([&] { return !test::IsShownOnScreen(marker); })) << c.what;
    }
  }
}

TEST_F(MarkersTest, APressTurnsTheBracketRedUntilTheReleaseAndMovesNothing) {
  state.RecordRect = {300, 300, 600, 500};
  SetHint(true);
  ExpectMarkersAt({{291, 291}, {567, 291}, {567, 467}, {291, 467}}, "placed");
  struct Case {
    Corner corner;
    QPoint bracket;  // a pixel of its bracket on the screen
    QColor pressed;
  };
  // Without a compositor the markers show opaque.
  const QColor green(0, 255, 0), red(255, 0, 0);
  for (const Case& c : {Case{Corner::TopLeft, {293, 293}, red}, Case{Corner::BottomLeft, {293, 505}, green}}) {
    const std::string x = std::to_string(c.bracket.x()), y = std::to_string(c.bracket.y());
    EXPECT_TRUE(test::WaitUntil([&] { return test::ScreenPixel(c.bracket) == green; }));
    test::Xdotool({"mousemove", x.c_str(), y.c_str(), "mousedown", "1"});
    EXPECT_TRUE(test::WaitUntil([&] { return state.MarkerDrag[static_cast<int>(c.corner)].Dragging == 1; }));
    EXPECT_TRUE(test::WaitUntil([&] { return test::ScreenPixel(c.bracket) == c.pressed; }))
        << "corner " << static_cast<int>(c.corner);
    test::Xdotool({"mouseup", "1"});
    EXPECT_TRUE(test::WaitUntil([&] { return state.MarkerDrag[static_cast<int>(c.corner)].Dragging == 0; }));
    EXPECT_TRUE(test::WaitUntil([&] { return test::ScreenPixel(c.bracket) == green; }));
  }
  test::Settle(200);  // a follow tick would have come by now
  ExpectMarkersAt({{291, 291}, {567, 291}, {567, 467}, {291, 467}}, "after the presses");
  EXPECT_EQ(state.RecordRect, (app::ScreenRect{300, 300, 600, 500}));
}

TEST_F(MarkersTest, ClosingTheMainWindowTakesTheMarkersAlong) {
  SetHint(true);
  ASSERT_EQ(state.MarkersShown, 1);
  const platform::WindowHandle marker = window.MarkerHost()->MarkerAt(Corner::BottomRight).SystemHandle();
  ASSERT_TRUE(test::PumpUntil([&] { return test::IsShownOnScreen(marker); }));
  window.Destroy();
  EXPECT_EQ(state.MarkersShown, 0);
  EXPECT_TRUE(test::PumpUntil([&] { return !test::IsShownOnScreen(marker); }));
}

}  // namespace
}  // namespace ostrel::markers
