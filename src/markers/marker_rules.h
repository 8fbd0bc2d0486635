#pragma once
// The pure rules of the corner markers: where each one stands, which pixels
// its bracket covers, how a move of one pulls its neighbours along and when
// the recording rectangle follows them. Kept apart from the windows so they
// can be checked case by case.
#include <array>
#include <cstdint>
#include <vector>

#include "app/app_state.h"
#include "platform/geometry.h"

namespace ostrel::markers {

// In the order the markers are created; indexes AppState::MarkerDrag.
enum class Corner { TopLeft = 0, TopRight = 1, BottomRight = 2, BottomLeft = 3 };

inline constexpr std::array<Corner, 4> kCorners = {Corner::TopLeft, Corner::TopRight, Corner::BottomRight,
                                                    Corner::BottomLeft};

// Each marker is a square window with an L-shaped bracket along two sides.
inline constexpr int kMarkerSide = 42;
inline constexpr int kBracketThickness = 9;
// How far the bracket's inner corner lies from the window's left or top:
// 9 on the thick side, 33 (42 - 9) on the other.
inline constexpr int kNearInset = kBracketThickness;
inline constexpr int kFarInset = kMarkerSide - kBracketThickness;

inline constexpr platform::Colour kMarkerGreen{0, 255, 0};
inline constexpr platform::Colour kMarkerRed{255, 0, 0};
inline constexpr platform::Colour kMarkerWhite{255, 255, 255};
inline constexpr int kMarkerAlpha = 150;
inline constexpr int kFollowPeriodMs = 50;

// Whether (x, y), counted from the marker window's top-left pixel, is part of
// the bracket.
bool IsBracketPixel(Corner corner, int x, int y);

// The marker's picture: the bracket green, every other pixel white, row by
// row from the top-left.
std::vector<platform::Colour> MarkerImage(Corner corner);

// Where the marker's window goes so that its bracket's inner corner sits on
// the matching corner of `rect`, outside the rectangle's pixels. The top pair
// falls back to a square around the screen's middle when `rect` has no width,
// the bottom pair when it has no height.
platform::Point MarkerPlacement(Corner corner, const app::ScreenRect& rect, platform::Size screen);

// The rectangle the top-left and bottom-right brackets frame; the inverse of
// MarkerPlacement for a non-empty rectangle.
app::ScreenRect RectFramedBy(platform::Point top_left_marker, platform::Point bottom_right_marker);

class MarkerSet;

// RecordRect := the rectangle the top-left and bottom-right markers frame now.
void RecordRectFromMarkers(const MarkerSet& markers, app::AppState& state);

// The four marker windows as the rules see them. A move that changes a
// marker's position runs that marker's position rule (MarkerPositionChanged)
// before it returns; a move to where the marker already is runs nothing.
class MarkerSet {
 public:
  virtual platform::Point PositionOf(Corner corner) const = 0;
  virtual void SetLeft(Corner corner, int left) = 0;
  virtual void SetTop(Corner corner, int top) = 0;

 protected:
  ~MarkerSet() = default;
};

// What follows a change of one marker's position: its two neighbours take the
// shared coordinate (the marker in the same row its top, the marker in the
// same column its left), then, while a drag is being followed and this marker
// is not the dragged one, RecordRect becomes the markers' frame. The
// bottom-right marker hands its coordinates on only while the rectangle
// stays at least 2 pixels wide (or high).
void MarkerPositionChanged(Corner moved, MarkerSet& markers, app::AppState& state);

// One follow step of a dragged marker with the pointer at `cursor`: the
// marker's left, then its top, go where the grab offsets put them. The
// bottom-right marker does not make the rectangle narrower (lower) than
// 2 pixels once it has reached that width (height), unless it jumps back by
// at least 2 pixels at once.
void FollowPointer(Corner corner, platform::Point cursor, const app::MarkerDragState& drag, MarkerSet& markers);

}  // namespace ostrel::markers
