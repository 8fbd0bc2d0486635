#pragma once
// One corner marker: a translucent bracket just outside a corner of the
// recording rectangle. Dragged with the left button it follows the mouse,
// pulls its neighbours along and, while the drag is followed, moves the
// recording rectangle with it.
#include "markers/marker_rules.h"
#include "platform/form.h"
#include "platform/timer.h"

namespace ostrel::app {
struct AppState;
}  // namespace ostrel::app

namespace ostrel::markers {

class MarkerHostWindow;

class CornerMarker : public platform::Form {
 public:
  CornerMarker(Corner corner, app::AppState& state, MarkerHostWindow& host);
  ~CornerMarker() override;

  // Follows the mouse while the marker is dragged.
  platform::Timer 时钟1;

  Corner Which() const { return corner_; }

 private:
  void PlaceMarker();
  void BeginMarkerDrag();
  void EndMarkerDrag();
  void MarkerFollowTick();
  void MarkerMouseMove();
  void MarkerMoved();

  app::MarkerDragState& Drag();

  Corner corner_;
  app::AppState& state_;
  MarkerHostWindow& host_;
};

}  // namespace ostrel::markers
