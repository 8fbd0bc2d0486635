#include "markers/corner_marker.h"

#include "app/app_state.h"
#include "markers/marker_host_window.h"
#include "platform/layered.h"
#include "platform/screen.h"
#include "platform/shape.h"

namespace ostrel::markers {

namespace {

platform::FormDesign MarkerDesign() {
  platform::FormDesign design;
  // Unmanaged: no window manager frames it, hands it the focus when it is
  // pressed, or keeps it on the screen when it is dragged off.
  design.frame = platform::FrameStyle::Floating;
  design.taskbar = platform::TaskbarEntry::Hidden;
  design.position = {50, 50};
  design.client_size = {kMarkerSide, kMarkerSide};
  design.cursor = platform::CursorShape::Hand;
  return design;
}

}  // namespace

CornerMarker::CornerMarker(Corner corner, app::AppState& state, MarkerHostWindow& host)
    : Form(MarkerDesign(), &host), 时钟1(*this, 0), corner_(corner), state_(state), host_(host) {
  OnCreated = [this] { PlaceMarker(); };
  OnLeftButtonDown = [this](platform::Point) { BeginMarkerDrag(); };
  OnLeftButtonUp = [this](platform::Point) { EndMarkerDrag(); };
  OnMouseMove = [this](platform::Point) { MarkerMouseMove(); };
  OnPositionChanged = [this] { MarkerMoved(); };
  时钟1.OnTick = [this] { MarkerFollowTick(); };
}

CornerMarker::~CornerMarker() {
  OnPositionChanged = nullptr;
  Destroy();
}

app::MarkerDragState& CornerMarker::Drag() { return state_.MarkerDrag[static_cast<int>(corner_)]; }

void CornerMarker::PlaceMarker() {
  // Only the bracket is left of the square: it alone is seen and pressed.
  platform::ClipToOpaquePixels(SystemHandle(), {kMarkerSide, kMarkerSide}, MarkerImage(corner_), kMarkerWhite);
  SetBackgroundColour(kMarkerGreen);
  const platform::Point at = MarkerPlacement(corner_, state_.RecordRect, platform::PrimaryScreenSize());
  MoveTo({at.x, Position().y});
  MoveTo({at.x, at.y});
  // The other three place themselves with the flag clear.
  if (corner_ == Corner::TopLeft) state_.MarkerDragSync = 0;
  platform::ApplyLayeredStyle(SystemHandle(), kMarkerAlpha, 0, false);
}

void CornerMarker::BeginMarkerDrag() {
  app::MarkerDragState& drag = Drag();
  drag.Dragging = 1;
  if (corner_ != Corner::BottomLeft) SetBackgroundColour(kMarkerRed);
  const platform::Point cursor = platform::PointerPosition();
  const platform::Point at = Position();
  drag.GrabOffsetX = cursor.x - at.x;
  drag.GrabOffsetY = cursor.y - at.y;
  时钟1.SetPeriod(kFollowPeriodMs);
}

void CornerMarker::EndMarkerDrag() {
  Drag().Dragging = 0;
  if (corner_ != Corner::BottomLeft) SetBackgroundColour(kMarkerGreen);
  时钟1.SetPeriod(0);
}

void CornerMarker::MarkerFollowTick() {
  if (Drag().Dragging == 0) return;
  FollowPointer(corner_, platform::PointerPosition(), Drag(), host_.Markers());
}

void CornerMarker::MarkerMouseMove() {
  if (Drag().Dragging == 1) {
    state_.MarkerDragSync = 1;
    Repaint();
  } else {
    state_.MarkerDragSync = 0;
  }
}

void CornerMarker::MarkerMoved() {
  // While the host is still creating the markers some of them do not exist
  // yet; each then keeps its own placement, and RecordRect stays as it is.
  if (!host_.MarkersPlaced()) return;
  MarkerPositionChanged(corner_, host_.Markers(), state_);
}

}  // namespace ostrel::markers
