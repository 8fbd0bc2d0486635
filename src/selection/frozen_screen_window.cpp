/*
 * Covers the primary screen with a snapshot of itself and puts the selection layer on top. The
 * creation handler does the work in a fixed order: size the window, take the picture, then build
 * the layer, because without translucency the layer reads that picture back while it prepares
 * itself.
 */
#include "selection/frozen_screen_window.h"

#include "platform/screen.h"
#include "selection/selection_layer_window.h"

namespace ostrel::selection {

namespace {

platform::FormDesign FrozenScreenDesign() {
  platform::FormDesign design;
  design.frame = platform::FrameStyle::FullScreen;
  design.client_size = platform::PrimaryScreenSize();
  return design;
}

platform::BoardDesign FrozenBoardDesign() {
  platform::BoardDesign design;
  design.cursor = platform::CursorShape::Crosshair;
  return design;
}

}  // namespace

FrozenScreenWindow::FrozenScreenWindow(app::AppState& state, app::MainWindow& main_window)
    : Form(FrozenScreenDesign()),
      画板1(*this, {0, 0, 1, 1}, FrozenBoardDesign()),
      state_(state),
      main_window_(main_window) {
  OnCreated = [this] { ShowFrozenScreen(); };
}

// Runs while the board and the layer still exist, since members are destroyed only after this
// body.
FrozenScreenWindow::~FrozenScreenWindow() { Destroy(); }

void FrozenScreenWindow::ShowFrozenScreen() {
  const platform::Size screen = platform::PrimaryScreenSize();
  MoveTo({0, 0});
  ResizeClient(screen);
  const platform::Size client = ClientSize();
  // The board is constructed 1 by 1 and gets its real size here.
  画板1.SetBounds({0, 0, client.width, client.height});
  // Not shown yet, and the main window is hidden: the picture holds the
  // desktop and the other programs only.
  画板1.SetBackgroundPicture(platform::SnapshotScreen());
  layer_ = std::make_unique<SelectionLayerWindow>(state_, main_window_, *this);
  layer_->Load();
}

}  // namespace ostrel::selection
