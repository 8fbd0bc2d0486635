/*
 * Offers three ways on from a finished drag. Confirming writes the recording rectangle and
 * destroys the layer, exiting destroys the layer and leaves the rectangle alone, and cancelling
 * destroys just the toolbar so that another drag can follow. ToolbarShown links the two windows:
 * it is set on placing and cleared on closing, and the layer checks it before removing an old
 * toolbar.
 */
#include "selection/selection_toolbar.h"

#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/screen.h"
#include "selection/selection_layer_window.h"
#include "selection/selection_rules.h"

namespace ostrel::selection {

namespace {

platform::FormDesign ToolbarDesign() {
  platform::FormDesign design;
  design.frame = platform::FrameStyle::Floating;
  design.taskbar = platform::TaskbarEntry::Hidden;
  design.client_size = kToolbarSize;
  return design;
}

}  // namespace

SelectionToolbar::SelectionToolbar(app::AppState& state, app::MainWindow& main_window, SelectionLayerWindow& layer)
    : Form(ToolbarDesign(), &layer),
      // The buttons overlap by two pixels, each over the one before.
      按钮1(*this, {0, 0, 64, 32}, "确定"),
      按钮2(*this, {62, 0, 64, 32}, "取消"),
      按钮3(*this, {124, 0, 64, 32}, "退出"),
      state_(state),
      main_window_(main_window),
      layer_(layer) {
  OnCreated = [this] { PlaceToolbar(); };
  OnAboutToBeDestroyed = [this] { ToolbarClosed(); };
  按钮1.OnClicked = [this] { ConfirmSelection(); };
  按钮2.OnClicked = [this] { CancelSelection(); };
  按钮3.OnClicked = [this] { ExitSelection(); };
}

SelectionToolbar::~SelectionToolbar() {
  // Dropped first, so that destruction from here does not call back into ToolbarClosed.
  OnAboutToBeDestroyed = nullptr;
  Destroy();
}

void SelectionToolbar::PlaceToolbar() {
  MoveTo(ToolbarPosition(platform::PointerPosition(), platform::PrimaryScreenSize()));
  state_.ToolbarShown = 1;
}

void SelectionToolbar::ToolbarClosed() { state_.ToolbarShown = 0; }

void SelectionToolbar::ConfirmSelection() {
  // RecordRect must hold the new area before the marker hook runs.
  NormalizeSelection(state_);
  if (main_window_.选择框2.IsTicked() && state_.Markers.LoadMarkerHost) state_.Markers.LoadMarkerHost();
  layer_.Destroy();
}

void SelectionToolbar::CancelSelection() {
  layer_.画板1.Clear();
  Destroy();
}

void SelectionToolbar::ExitSelection() { layer_.Destroy(); }

}  // namespace ostrel::selection
