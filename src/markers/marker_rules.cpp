#include "markers/marker_rules.h"

namespace ostrel::markers {

namespace {

// The bottom-right marker's limit: its left (top) more than 23 left of (above)
// the bottom-left (top-right) marker's means a rectangle under 2 pixels wide
// (high), since 33 + right - (9 + left) > 23 is right - left > 1.
constexpr int kLimitSlack = kFarInset - kNearInset - 1;

bool WideEnough(const MarkerSet& markers) {
  return markers.PositionOf(Corner::BottomRight).x > markers.PositionOf(Corner::BottomLeft).x - kLimitSlack;
}

bool HighEnough(const MarkerSet& markers) {
  return markers.PositionOf(Corner::BottomRight).y > markers.PositionOf(Corner::TopRight).y - kLimitSlack;
}

}  // namespace

bool IsBracketPixel(Corner corner, int x, int y) {
  const bool left_arm = x < kNearInset;
  const bool right_arm = x >= kFarInset;
  const bool top_arm = y < kNearInset;
  const bool bottom_arm = y >= kFarInset;
  switch (corner) {
    case Corner::TopLeft:
      return left_arm || top_arm;
    case Corner::TopRight:
      return right_arm || top_arm;
    case Corner::BottomRight:
      return right_arm || bottom_arm;
    case Corner::BottomLeft:
      return left_arm || bottom_arm;
  }
  return false;
}

std::vector<platform::Colour> MarkerImage(Corner corner) {
  std::vector<platform::Colour> pixels;
  pixels.reserve(kMarkerSide * kMarkerSide);
  for (int y = 0; y < kMarkerSide; ++y) {
    for (int x = 0; x < kMarkerSide; ++x) pixels.push_back(IsBracketPixel(corner, x, y) ? kMarkerGreen : kMarkerWhite);
  }
  return pixels;
}

platform::Point MarkerPlacement(Corner corner, const app::ScreenRect& rect, platform::Size screen) {
  // The fallback square is offset from the middle by 100 each way, so it
  // frames (cx - 91, cy - 91) to (cx + 133, cy + 133).
  const int cx = screen.width / 2;
  const int cy = screen.height / 2;
  const bool no_width = rect.left == rect.right;
  const bool no_height = rect.top == rect.bottom;
  switch (corner) {
    case Corner::TopLeft:
      if (no_width) return {cx - 100, cy - 100};
      return {rect.left - kNearInset, rect.top - kNearInset};
    case Corner::TopRight:
      if (no_width) return {cx + 100, cy - 100};
      return {rect.right - kFarInset, rect.top - kNearInset};
    case Corner::BottomRight:
      if (no_height) return {cx + 100, cy + 100};
      return {rect.right - kFarInset, rect.bottom - kFarInset};
    case Corner::BottomLeft:
      if (no_height) return {cx - 100, cy + 100};
      return {rect.left - kNearInset, rect.bottom - kFarInset};
  }
  return {};
}

app::ScreenRect RectFramedBy(platform::Point top_left_marker, platform::Point bottom_right_marker) {
  return {top_left_marker.x + kNearInset, top_left_marker.y + kNearInset, bottom_right_marker.x + kFarInset,
          bottom_right_marker.y + kFarInset};
}

void RecordRectFromMarkers(const MarkerSet& markers, app::AppState& state) {
  state.RecordRect = RectFramedBy(markers.PositionOf(Corner::TopLeft), markers.PositionOf(Corner::BottomRight));
}

void MarkerPositionChanged(Corner moved, MarkerSet& markers, app::AppState& state) {
  // Each copy may set off the neighbour's own copies before the next one is
  // made, so every position is read at the moment it is used.
  switch (moved) {
    case Corner::TopLeft:
      markers.SetTop(Corner::TopRight, markers.PositionOf(Corner::TopLeft).y);
      markers.SetLeft(Corner::BottomLeft, markers.PositionOf(Corner::TopLeft).x);
      break;
    case Corner::TopRight:
      markers.SetLeft(Corner::BottomRight, markers.PositionOf(Corner::TopRight).x);
      markers.SetTop(Corner::TopLeft, markers.PositionOf(Corner::TopRight).y);
      break;
    case Corner::BottomRight:
      if (WideEnough(markers)) markers.SetLeft(Corner::TopRight, markers.PositionOf(Corner::BottomRight).x);
      if (HighEnough(markers)) markers.SetTop(Corner::BottomLeft, markers.PositionOf(Corner::BottomRight).y);
      break;
    case Corner::BottomLeft:
      markers.SetLeft(Corner::TopLeft, markers.PositionOf(Corner::BottomLeft).x);
      markers.SetTop(Corner::BottomRight, markers.PositionOf(Corner::BottomLeft).y);
      break;
  }
  // The dragged marker itself never recomputes: the neighbours it pulled
  // along do, once their own copies are made.
  if (state.MarkerDragSync == 1 && state.MarkerDrag[static_cast<int>(moved)].Dragging == 0) {
    RecordRectFromMarkers(markers, state);
  }
}

void FollowPointer(Corner corner, platform::Point cursor, const app::MarkerDragState& drag, MarkerSet& markers) {
  const int new_left = cursor.x - drag.GrabOffsetX;
  const int new_top = cursor.y - drag.GrabOffsetY;
  if (corner != Corner::BottomRight) {
    markers.SetLeft(corner, new_left);
    markers.SetTop(corner, new_top);
    return;
  }
  // The limits look at where the marker stands before the step, so one step
  // may carry it past them; the top is read again after the horizontal move
  // and whatever that move set off.
  const int left = markers.PositionOf(Corner::BottomRight).x;
  if (WideEnough(markers) || new_left > left + 1) markers.SetLeft(corner, new_left);
  const int top = markers.PositionOf(Corner::BottomRight).y;
  if (HighEnough(markers) || new_top > top + 1) markers.SetTop(corner, new_top);
}

}  // namespace ostrel::markers
