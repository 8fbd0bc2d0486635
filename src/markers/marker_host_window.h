#pragma once
// The never-seen window that owns the four corner markers, so that they come
// and go together: loading it creates and places them, destroying it takes
// them away.
#include "markers/corner_marker.h"
#include "markers/marker_rules.h"
#include "platform/form.h"

namespace ostrel::app {
struct AppState;
}  // namespace ostrel::app

namespace ostrel::markers {

class MarkerHostWindow : public platform::Form, private MarkerSet {
 public:
  explicit MarkerHostWindow(app::AppState& state);
  ~MarkerHostWindow() override;

  CornerMarker TopLeftMarker;
  CornerMarker TopRightMarker;
  CornerMarker BottomRightMarker;
  CornerMarker BottomLeftMarker;

  // All four markers are loaded and placed; until then their moves pull
  // nothing along.
  bool MarkersPlaced() const { return placed_; }
  MarkerSet& Markers() { return *this; }
  CornerMarker& MarkerAt(Corner corner);
  const CornerMarker& MarkerAt(Corner corner) const;

 private:
  void CreateMarkers();
  void MarkersDestroyed();

  platform::Point PositionOf(Corner corner) const override;
  void SetLeft(Corner corner, int left) override;
  void SetTop(Corner corner, int top) override;

  app::AppState& state_;
  bool placed_ = false;
};

}  // namespace ostrel::markers
