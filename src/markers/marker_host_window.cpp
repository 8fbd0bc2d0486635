/*
 * Keeps four marker windows alive together and carries out the moves the marker rules ask for.
 * Creating the host window loads the markers and then sets placed_; tearing it down clears the
 * flag again. Rule calls reach a window through MarkerAt, and SetLeft and SetTop each change one
 * coordinate and keep the other.
 */
#include "markers/marker_host_window.h"

#include <utility>

#include "app/app_state.h"
#include "platform/layered.h"

namespace ostrel::markers {

namespace {

platform::FormDesign HostDesign() {
  platform::FormDesign design;
  design.frame = platform::FrameStyle::Borderless;
  design.taskbar = platform::TaskbarEntry::Hidden;
  design.position = {50, 50};
  design.client_size = {374, 236};
  design.background = platform::Colour{0, 0, 0};
  return design;
}

}  // namespace

MarkerHostWindow::MarkerHostWindow(app::AppState& state)
    : Form(HostDesign()),
      TopLeftMarker(Corner::TopLeft, state, *this),
      TopRightMarker(Corner::TopRight, state, *this),
      BottomRightMarker(Corner::BottomRight, state, *this),
      BottomLeftMarker(Corner::BottomLeft, state, *this),
      state_(state) {
  OnCreated = [this] { CreateMarkers(); };
  OnAboutToBeDestroyed = [this] { MarkersDestroyed(); };
}

MarkerHostWindow::~MarkerHostWindow() {
  // Cleared before Destroy(), so MarkersPlaced() is already false during teardown. The marker
  // members still exist here; they are destroyed after this body ends.
  placed_ = false;
  Destroy();
}

CornerMarker& MarkerHostWindow::MarkerAt(Corner corner) {
  return const_cast<CornerMarker&>(std::as_const(*this).MarkerAt(corner));
}

const CornerMarker& MarkerHostWindow::MarkerAt(Corner corner) const {
  switch (corner) {
    case Corner::TopLeft:
      return TopLeftMarker;
    case Corner::TopRight:
      return TopRightMarker;
    case Corner::BottomRight:
      return BottomRightMarker;
    // Leaves for the return after the switch, so a value outside the enum yields a marker too.
    case Corner::BottomLeft:
      break;
  }
  return BottomLeftMarker;
}

void MarkerHostWindow::CreateMarkers() {
  state_.MarkersShown = 1;
  for (Corner corner : kCorners) MarkerAt(corner).Load();
  // Set only after the loop, so no move during loading pulls along a neighbour that is not loaded
  // yet.
  placed_ = true;
  // Invisible, and every click goes to whatever lies below.
  platform::ApplyLayeredStyle(SystemHandle(), 0, 0, true);
}

void MarkerHostWindow::MarkersDestroyed() {
  placed_ = false;
  state_.MarkersShown = 0;
}

platform::Point MarkerHostWindow::PositionOf(Corner corner) const {
  return MarkerAt(corner).Position();
}

void MarkerHostWindow::SetLeft(Corner corner, int left) {
  CornerMarker& marker = MarkerAt(corner);
  // The top is read at this moment because an earlier copy in the same rule may have changed it.
  marker.MoveTo({left, marker.Position().y});
}

void MarkerHostWindow::SetTop(Corner corner, int top) {
  CornerMarker& marker = MarkerAt(corner);
  marker.MoveTo({marker.Position().x, top});
}

}  // namespace ostrel::markers
