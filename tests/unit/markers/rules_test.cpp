// The markers' rules: placement around the rectangle or the screen's middle,
// the bracket pixels, the coupling chains and the bottom-right marker's
// limits, with RecordRect following a drag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markers/marker_rules.h"

namespace ostrel::markers {
namespace {

using platform::Point;

// Indexed by the enum's value, so the names must stay in the enum's order; the logged strings
// depend on it.
const char* NameOf(Corner corner) {
  static const char* const kNames[] = {"TL", "TR", "BR", "BL"};
  return kNames[static_cast<int>(corner)];
}

// Four markers that raise their position rule synchronously on every change,
// as the marker windows do, and log each change in order.
class FakeMarkers : public MarkerSet {
 public:
  // Places the markers straight from RecordRect without running the position rule, so a new set
  // starts with an empty log and an unchanged state. The state is held by reference and must
  // outlive the markers.
  explicit FakeMarkers(app::AppState& state, platform::Size screen = {1920, 1080}) : state_(state) {
    for (Corner c : kCorners) at_[static_cast<int>(c)] = MarkerPlacement(c, state.RecordRect, screen);
  }

  Point PositionOf(Corner corner) const override { return at_[static_cast<int>(corner)]; }
  void SetLeft(Corner corner, int left) override {
    Point& p = at_[static_cast<int>(corner)];
    // Setting the value already held raises nothing, which ends a chain when a rule sets the same
    // left again on a marker that has it.
    if (p.x == left) return;
    // Stored and logged before the rule runs, because the rule works from the new position and may
    // set a neighbour from inside this call. The log therefore lists a cause ahead of its effects.
    p.x = left;
    log.push_back(std::string(NameOf(corner)) + ".left=" + std::to_string(left));
    MarkerPositionChanged(corner, *this, state_);
  }
  void SetTop(Corner corner, int top) override {
    Point& p = at_[static_cast<int>(corner)];
    if (p.y == top) return;
    p.y = top;
    log.push_back(std::string(NameOf(corner)) + ".top=" + std::to_string(top));
    MarkerPositionChanged(corner, *this, state_);
  }

  // A press on `corner` with the pointer at `cursor`, as BeginMarkerDrag takes it.
  void Press(Corner corner, Point cursor) {
    // The offset is pointer minus marker, so a later tick can place the marker at pointer minus
    // offset without a jump. With the marker at 91 and a press at 95 the offset is 4, and a tick
    // at 105 gives 101.
    app::MarkerDragState& drag = state_.MarkerDrag[static_cast<int>(corner)];
    drag.Dragging = 1;
    drag.GrabOffsetX = cursor.x - PositionOf(corner).x;
    drag.GrabOffsetY = cursor.y - PositionOf(corner).y;
    state_.MarkerDragSync = 1;
  }
  void Tick(Corner corner, Point cursor) {
    FollowPointer(corner, cursor, state_.MarkerDrag[static_cast<int>(corner)], *this);
  }

  std::vector<std::string> log;

 private:
  app::AppState& state_;
  Point at_[4];
};

TEST(MarkerPlacement, AroundTheRectangleOrTheScreensMiddle) {
  struct Case {
    const char* what;
    app::ScreenRect rect;
    platform::Size screen;
    Point tl, tr, br, bl;
  };
  // Left and top markers sit 9 pixels before their side, right and bottom ones 33 before theirs:
  // 100 - 9 = 91, 500 - 33 = 467. Without a width or height the fallback is 100 either side of the
  // screen's middle: 1920 / 2 - 100 = 860, and 1365 / 2 = 682 gives 582.
  const std::vector<Case> cases = {
      {"a rectangle", {100, 200, 500, 400}, {1920, 1080}, {91, 191}, {467, 191}, {467, 367}, {91, 367}},
      {"30 wide", {100, 100, 130, 200}, {1920, 1080}, {91, 91}, {97, 91}, {97, 167}, {91, 167}},
      {"empty, 1920x1080", {0, 0, 0, 0}, {1920, 1080}, {860, 440}, {1060, 440}, {1060, 640}, {860, 640}},
      {"empty, 1366x768", {0, 0, 0, 0}, {1366, 768}, {583, 284}, {783, 284}, {783, 484}, {583, 484}},
      {"empty, 1365 wide: half rounds down", {0, 0, 0, 0}, {1365, 767}, {582, 283}, {782, 283}, {782, 483}, {582, 483}},
      // The top pair tests the width, the bottom pair the height.
      {"zero width", {300, 100, 300, 400}, {1920, 1080}, {860, 440}, {1060, 440}, {267, 367}, {291, 367}},
      {"zero height", {300, 100, 500, 100}, {1920, 1080}, {291, 91}, {467, 91}, {1060, 640}, {860, 640}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MarkerPlacement(Corner::TopLeft, c.rect, c.screen), c.tl) << c.what;
    EXPECT_EQ(MarkerPlacement(Corner::TopRight, c.rect, c.screen), c.tr) << c.what;
    EXPECT_EQ(MarkerPlacement(Corner::BottomRight, c.rect, c.screen), c.br) << c.what;
    EXPECT_EQ(MarkerPlacement(Corner::BottomLeft, c.rect, c.screen), c.bl) << c.what;
  }
  // The fallback square frames 224 x 224 pixels right of and below the middle.
  EXPECT_EQ(RectFramedBy({860, 440}, {1060, 640}), (app::ScreenRect{869, 449, 1093, 673}));
}

TEST(MarkerPlacement, BracketsFrameTheRectangleFromOutsideAndGiveItBack) {
  const std::vector<app::ScreenRect> rects = {{100, 200, 500, 400}, {100, 100, 130, 200}, {10, 10, 11, 11}};
  for (const app::ScreenRect& rect : rects) {
    for (Corner c : kCorners) {
      const Point at = MarkerPlacement(c, rect, {1920, 1080});
      int bracket = 0;
      for (int y = 0; y < kMarkerSide; ++y) {
        for (int x = 0; x < kMarkerSide; ++x) {
          if (!IsBracketPixel(c, x, y)) continue;
          ++bracket;
          const int sx = at.x + x, sy = at.y + y;
          // The right and bottom sides are the first coordinates outside the recording, so a
          // bracket may start exactly there. For {10, 10, 11, 11} the bottom-right marker is at
          // -22, and its arm starts at -22 + 33 = 11.
          EXPECT_FALSE(sx >= rect.left && sx < rect.right && sy >= rect.top && sy < rect.bottom)
              << NameOf(c) << " covers recorded pixel " << sx << "," << sy;
        }
      }
      EXPECT_EQ(bracket, 42 * 42 - 33 * 33) << NameOf(c);  // two 9-pixel arms, 42 long
    }
    // Each bracket's inner corner touches the rectangle's corner diagonally.
    const Point tl = MarkerPlacement(Corner::TopLeft, rect, {1920, 1080});
    // The difference is 8 for each of these rectangles, the arm's last column; one further, 9, is
    // already hollow.
    EXPECT_TRUE(IsBracketPixel(Corner::TopLeft, rect.left - 1 - tl.x, rect.top - 1 - tl.y));
    EXPECT_TRUE(IsBracketPixel(Corner::TopLeft, rect.left - 1 - tl.x, 41));
    EXPECT_FALSE(IsBracketPixel(Corner::TopLeft, rect.left - tl.x, rect.top - tl.y));
    EXPECT_EQ(RectFramedBy(tl, MarkerPlacement(Corner::BottomRight, rect, {1920, 1080})), rect);
  }
  // The other three corners' arms, by their extreme pixels.
  EXPECT_TRUE(IsBracketPixel(Corner::TopRight, 33, 41) && IsBracketPixel(Corner::TopRight, 0, 8));
  EXPECT_FALSE(IsBracketPixel(Corner::TopRight, 32, 9));
  EXPECT_TRUE(IsBracketPixel(Corner::BottomRight, 33, 0) && IsBracketPixel(Corner::BottomRight, 0, 33));
  EXPECT_FALSE(IsBracketPixel(Corner::BottomRight, 32, 32));
  EXPECT_TRUE(IsBracketPixel(Corner::BottomLeft, 8, 0) && IsBracketPixel(Corner::BottomLeft, 41, 33));
  EXPECT_FALSE(IsBracketPixel(Corner::BottomLeft, 9, 32));
}

TEST(MarkerImage, GreenBracketOnWhite) {
  const std::vector<platform::Colour> image = MarkerImage(Corner::BottomRight);
  ASSERT_EQ(image.size(), 42u * 42u);
  EXPECT_EQ(image[0], kMarkerWhite);
  EXPECT_EQ(image[41], kMarkerGreen);       // top of the right arm
  EXPECT_EQ(image[33 * 42], kMarkerGreen);  // left end of the bottom arm
  // Rows are 42 pixels long, so this is (32, 32), the last hollow pixel before the arms meet.
  EXPECT_EQ(image[32 * 42 + 32], kMarkerWhite);
}

TEST(MarkerCoupling, TopLeftDraggedRightAndDownPullsItsNeighboursAndTheRectangle) {
  app::AppState state;
  state.RecordRect = {100, 100, 130, 200};
  FakeMarkers markers(state);
  markers.Press(Corner::TopLeft, {95, 95});
  markers.Tick(Corner::TopLeft, {105, 100});
  // The left first: the bottom-left marker follows and, not being dragged,
  // recomputes; then the top, the same through the top-right marker.
  EXPECT_EQ(markers.log, (std::vector<std::string>{"TL.left=101", "BL.left=101", "TL.top=96", "TR.top=96"}));
  // Left and top are the dragged marker plus 9 (101 + 9, 96 + 9). Right and bottom still come from
  // the bottom-right marker, 97 + 33 and 167 + 33, which shares no coordinate with the top-left
  // one and stays put.
  EXPECT_EQ(state.RecordRect, (app::ScreenRect{110, 105, 130, 200}));
  EXPECT_EQ(markers.PositionOf(Corner::TopRight), (Point{97, 96}));
  EXPECT_EQ(markers.PositionOf(Corner::BottomLeft), (Point{101, 167}));
  EXPECT_EQ(markers.PositionOf(Corner::BottomRight), (Point{97, 167}));
}

TEST(MarkerCoupling, EachNeighbourTakesTheSharedCoordinateWhicheverMarkerMoves) {
  struct Case {
    Corner dragged;
    Point to;
    Point tl, tr, br, bl;
    app::ScreenRect rect;
  };
  // From (91, 91), (97, 191)... of the rectangle (100, 100, 130, 200).
  const std::vector<Case> cases = {
      {Corner::TopLeft, {191, 141}, {191, 141}, {97, 141}, {97, 167}, {191, 167}, {200, 150, 130, 200}},
      {Corner::TopRight, {150, 50}, {91, 50}, {150, 50}, {150, 167}, {91, 167}, {100, 59, 183, 200}},
      {Corner::BottomRight, {150, 250}, {91, 91}, {150, 91}, {150, 250}, {91, 250}, {100, 100, 183, 283}},
      {Corner::BottomLeft, {20, 300}, {20, 91}, {97, 91}, {97, 300}, {20, 300}, {29, 100, 130, 333}},
  };
  for (const Case& c : cases) {
    app::AppState state;
    state.RecordRect = {100, 100, 130, 200};
    FakeMarkers markers(state);
    const Point from = markers.PositionOf(c.dragged);
    // The same 5 pixels are added to the press and to the target, so they cancel out and the
    // marker lands exactly on c.to.
    markers.Press(c.dragged, {from.x + 5, from.y + 5});
    markers.Tick(c.dragged, {c.to.x + 5, c.to.y + 5});
    EXPECT_EQ(markers.PositionOf(Corner::TopLeft), c.tl) << NameOf(c.dragged);
    EXPECT_EQ(markers.PositionOf(Corner::TopRight), c.tr) << NameOf(c.dragged);
    EXPECT_EQ(markers.PositionOf(Corner::BottomRight), c.br) << NameOf(c.dragged);
    EXPECT_EQ(markers.PositionOf(Corner::BottomLeft), c.bl) << NameOf(c.dragged);
    EXPECT_EQ(state.RecordRect, c.rect) << NameOf(c.dragged);
  }
}

TEST(MarkerCoupling, BottomRightMarkerStopsAtTwoPixelsWideAndComesBackByTwoOrMore) {
  app::AppState state;
  state.RecordRect = {100, 100, 130, 200};
  FakeMarkers markers(state);
  markers.Press(Corner::BottomRight, {100, 170});  // grab offset (3, 3)
  struct Step {
    int new_left;
    int br_left, tr_left;
    app::ScreenRect rect;
  };
  // The steps share one set of markers, so each starts where the one before ended. The marker
  // moves if its present left is above 91 - 23 = 68, or if the new left is more than one above the
  // present one: from 40, 41 would not do but 42 does. Its left is copied to the top-right marker,
  // and the rectangle updated, only if it is above 68 after the move. A left of 69 would put the
  // right side at 102, two pixels from 100.
  const std::vector<Step> steps = {
      {40, 40, 97, {100, 100, 130, 200}},  // moved (97 > 68), but 40 > 68 fails: no copy
      {35, 40, 97, {100, 100, 130, 200}},  // 40 > 68 and 35 > 41 both fail
      {42, 42, 97, {100, 100, 130, 200}},  // 42 > 41
      {80, 80, 80, {100, 100, 113, 200}},  // past the limit again: copied, recomputed
  };
  for (const Step& s : steps) {
    markers.Tick(Corner::BottomRight, {s.new_left + 3, 170});
    EXPECT_EQ(markers.PositionOf(Corner::BottomRight).x, s.br_left) << s.new_left;
    EXPECT_EQ(markers.PositionOf(Corner::TopRight).x, s.tr_left) << s.new_left;
    EXPECT_EQ(state.RecordRect, s.rect) << s.new_left;
  }
}

TEST(MarkerCoupling, BottomRightMarkerStopsAtTwoPixelsHighAsWell) {
  app::AppState state;
  state.RecordRect = {100, 100, 200, 130};  // markers at (91, 91) ... (167, 97)
  FakeMarkers markers(state);
  // Pressed at the marker's own origin, so the offset is 0 and the pointer's y is the new top.
  markers.Press(Corner::BottomRight, {167, 97});
  markers.Tick(Corner::BottomRight, {167, 60});  // 97 > 68: moves, 60 > 68 fails: no copy
  EXPECT_EQ(markers.PositionOf(Corner::BottomRight).y, 60);
  EXPECT_EQ(markers.PositionOf(Corner::BottomLeft).y, 97);
  markers.Tick(Corner::BottomRight, {167, 61});  // 61 > 61 fails
  EXPECT_EQ(markers.PositionOf(Corner::BottomRight).y, 60);
  EXPECT_EQ(state.RecordRect, (app::ScreenRect{100, 100, 200, 130}));
  // 70 passes both tests, 70 > 61 to move and 70 > 68 to copy, so the bottom becomes 70 + 33 =
  // 103.
  markers.Tick(Corner::BottomRight, {167, 70});
  EXPECT_EQ(markers.PositionOf(Corner::BottomLeft).y, 70);
  EXPECT_EQ(state.RecordRect, (app::ScreenRect{100, 100, 200, 103}));
}

TEST(MarkerCoupling, TopLeftMarkerMayCrossTheOppositeSideAndTheRectangleTurnsInsideOut) {
  app::AppState state;
  state.RecordRect = {100, 100, 130, 200};
  FakeMarkers markers(state);
  markers.Press(Corner::TopLeft, {300 + 10, 91});  // the marker's left is 91: offset 219
  markers.Tick(Corner::TopLeft, {500, 300});
  EXPECT_EQ(markers.PositionOf(Corner::TopLeft), (Point{281, 300}));
  // 500 - 219 = 281 puts the left side at 290, beyond the right side at 130, and nothing swaps or
  // clamps them. Code that reads RecordRect during a drag must expect left > right and top >
  // bottom.
  EXPECT_EQ(state.RecordRect, (app::ScreenRect{290, 309, 130, 200}));
}

TEST(MarkerCoupling, WithoutTheDragSyncTheRectangleStaysUntilTheNextSyncedMove) {
  app::AppState state;
  state.RecordRect = {100, 100, 130, 200};
  FakeMarkers markers(state);
  markers.Press(Corner::TopLeft, {91, 91});
  state.MarkerDragSync = 0;  // the mouse passed over another marker
  markers.Tick(Corner::TopLeft, {50, 60});
  EXPECT_EQ(markers.PositionOf(Corner::BottomLeft).x, 50) << "the coupling still runs";
  EXPECT_EQ(state.RecordRect, (app::ScreenRect{100, 100, 130, 200}));
  state.MarkerDragSync = 1;
  markers.Tick(Corner::TopLeft, {40, 60});
  // The top moved to 60 in the unsynced tick and stays there in this one, yet 60 + 9 = 69 appears
  // now: a synced change rebuilds the rectangle from the markers' positions, not just the side
  // that moved.
  EXPECT_EQ(state.RecordRect, (app::ScreenRect{49, 69, 130, 200}));
  // A press 10 right of the marker's left keeps it 10 left of the pointer.
  state.RecordRect = {309, 100, 400, 200};
  // A second set is needed because these markers read RecordRect only when they are built; the new
  // top-left one starts at 309 - 9 = 300.
  FakeMarkers again(state);
  again.Press(Corner::TopLeft, {310, 91});
  again.Tick(Corner::TopLeft, {500, 91});
  EXPECT_EQ(again.PositionOf(Corner::TopLeft).x, 490);
}

}  // namespace
}  // namespace ostrel::markers
