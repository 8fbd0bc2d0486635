#include "selection/selection_layer_window.h"

#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/layered.h"
#include "platform/screen.h"
#include "selection/frozen_screen_window.h"
#include "selection/screenshot.h"
#include "selection/selection_rules.h"
#include "selection/selection_toolbar.h"

namespace ostrel::selection {

namespace {

constexpr std::uint32_t kWhiteKey = 0xFFFFFF;

platform::FormDesign LayerDesign() {
  platform::FormDesign design;
  design.frame = platform::FrameStyle::FullScreen;
  design.client_size = platform::PrimaryScreenSize();
  design.background = platform::Colour{255, 255, 255};
  return design;
}

platform::BoardDesign LayerBoardDesign() {
  platform::BoardDesign design;
  design.background = {0, 0, 0};
  design.cursor = platform::CursorShape::Crosshair;
  design.pen = {255, 0, 0};
  design.pen_width = 2;
  design.fill = {255, 255, 255};
  return design;
}

}  // namespace

SelectionLayerWindow::SelectionLayerWindow(app::AppState& state, app::MainWindow& main_window,
                                           FrozenScreenWindow& frozen)
    : Form(LayerDesign(), &frozen),
      画板1(*this, {0, 0, 1, 1}, LayerBoardDesign()),
      state_(state),
      main_window_(main_window),
      frozen_(frozen) {
  OnCreated = [this] { PrepareSelectionLayer(); };
  OnAboutToBeDestroyed = [this] { EndAreaSelection(); };
  画板1.OnLeftButtonDown = [this](platform::Point at) { BeginDrag(at); };
  画板1.OnMouseMove = [this](platform::Point at) { TrackDrag(at); };
  画板1.OnLeftButtonUp = [this](platform::Point at) { EndDrag(at); };
  画板1.OnDoubleClick = [this] { AcceptByDoubleClick(); };
}

SelectionLayerWindow::~SelectionLayerWindow() {
  OnAboutToBeDestroyed = nullptr;
  Destroy();
}

void SelectionLayerWindow::PrepareSelectionLayer() {
  const platform::Size screen = platform::PrimaryScreenSize();
  MoveTo({0, 0});
  ResizeClient(screen);
  画板1.SetBounds({0, 0, screen.width, screen.height});
  if (!platform::TranslucencyAvailable()) {
    // Nothing blends the veil with the frozen picture: it would show as
    // plain black. It shows the picture as the blend would instead; the
    // rubber band's see-through inside still reveals the picture itself.
    画板1.SetBackgroundPicture(
        UnderBlackVeil(frozen_.画板1.ReadBackBmp({0, 0, screen.width, screen.height}), kVeilAlpha));
  }
  platform::ApplyLayeredStyle(SystemHandle(), kVeilAlpha, kWhiteKey, false);
  state_.ToolbarShown = 0;
}

void SelectionLayerWindow::EndAreaSelection() {
  main_window_.Show();
  frozen_.Destroy();
}

void SelectionLayerWindow::BeginDrag(platform::Point at) {
  if (state_.ToolbarShown != 0 && toolbar_) toolbar_->Destroy();
  state_.SelectionDragging = 1;
  state_.SelectionStart = {at.x, at.y};
}

void SelectionLayerWindow::TrackDrag(platform::Point at) {
  if (state_.SelectionDragging != 1) return;
  画板1.Clear();
  画板1.DrawRectangle({state_.SelectionStart.x, state_.SelectionStart.y}, at);
}

void SelectionLayerWindow::EndDrag(platform::Point at) {
  state_.SelectionDragging = 0;
  画板1.Clear();
  画板1.DrawRectangle({state_.SelectionStart.x, state_.SelectionStart.y}, at);
  state_.SelectionEnd = {at.x, at.y};
  if (main_window_.选择框5.IsTicked()) {
    NormalizeSelection(state_);
    const app::ScreenRect& r = state_.RecordRect;
    // The area shows the frozen picture; it is taken from that picture
    // itself, so neither the veil's outline nor a compositor still catching
    // up with the last drawing can end up in the screenshot.
    platform::ImageBytes shot = frozen_.画板1.ReadBackBmp({r.left, r.top, r.right - r.left, r.bottom - r.top});
    // The save dialog is an ordinary window: the full-screen ones, above
    // every ordinary window, would hide it.
    Hide();
    frozen_.Hide();
    SaveScreenshot(main_window_, std::move(shot));
    Destroy();
    return;
  }
  if (state_.SelectionEnd.x != state_.SelectionStart.x) {
    toolbar_ = std::make_unique<SelectionToolbar>(state_, main_window_, *this);
    toolbar_->Load();
  }
}

void SelectionLayerWindow::AcceptByDoubleClick() {
  NormalizeSelection(state_);
  Destroy();
}

}  // namespace ostrel::selection
