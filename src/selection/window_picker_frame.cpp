/*
 * Follows the pointer by timer and lets the user take the window under it. A tick stores the found
 * window, its rectangle and its size in the shared state, then either hides the frame or lays it
 * over that window with a snapshot inside. A press on the snapshot uses the stored window and size
 * for a screenshot if one is wanted, then closes the frame, which brings the main window back.
 */
#include "selection/window_picker_frame.h"

#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/screen.h"
#include "platform/window_lookup.h"
#include "selection/screenshot.h"

namespace ostrel::selection {

namespace {

constexpr int kFollowPeriodMs = 1000;
constexpr int kBorder = 2;

platform::FormDesign PickerDesign() {
  platform::FormDesign design;
  design.frame = platform::FrameStyle::Floating;
  design.taskbar = platform::TaskbarEntry::Hidden;
  design.client_size = {100, 100};
  design.background = platform::Colour{255, 0, 0};
  design.on_load = platform::InitialVisibility::Hidden;
  return design;
}

}  // namespace

WindowPickerFrame::WindowPickerFrame(app::AppState& state, app::MainWindow& main_window)
    : Form(PickerDesign()),
      快照画板(*this, {kBorder, kBorder, 1, 1}),
      时钟1(*this, kFollowPeriodMs),
      state_(state),
      main_window_(main_window) {
  OnCreated = [this] { StartWindowPick(); };
  OnAboutToBeDestroyed = [this] { EndWindowPick(); };
  时钟1.OnTick = [this] { FollowMouseWindow(); };
  快照画板.OnLeftButtonDown = [this](platform::Point) { AcceptPickedWindow(); };
}

WindowPickerFrame::~WindowPickerFrame() {
  // Cleared so that destruction from here does not show the main window again.
  OnAboutToBeDestroyed = nullptr;
  Destroy();
}

void WindowPickerFrame::StartWindowPick() { SetAlwaysOnTop(false); }

void WindowPickerFrame::FollowMouseWindow() {
  const platform::Point mouse = platform::PointerPosition();
  state_.PickedWindow = platform::WindowFromPoint(mouse);
  // Starts as the current area, which therefore stays if the lookup leaves rect unwritten.
  platform::Rect rect{state_.RecordRect.left, state_.RecordRect.top, state_.RecordRect.right,
                      state_.RecordRect.bottom};
  platform::GetWindowRect(state_.PickedWindow, rect);
  state_.RecordRect = {rect.left, rect.top, rect.right, rect.bottom};
  SetAlwaysOnTop(true);
  state_.PickedWidth = rect.right - rect.left;
  state_.PickedHeight = rect.bottom - rect.top;
  // A visible frame covers the window it found, so this tick hides it and the next one looks under
  // the pointer without it.
  if (IsVisible()) {
    Hide();
    return;
  }
  // A window from (100, 50) to (400, 250) gets a frame at (98, 48) of 304 by 204.
  MoveTo({rect.left - kBorder, rect.top - kBorder});
  ResizeClient({state_.PickedWidth + 2 * kBorder, state_.PickedHeight + 2 * kBorder});
  快照画板.SetBounds({kBorder, kBorder, state_.PickedWidth, state_.PickedHeight});
  快照画板.SetBackgroundPicture(platform::SnapshotWindow(state_.PickedWindow));
  Show();
}

void WindowPickerFrame::AcceptPickedWindow() {
  if (main_window_.选择框5.IsTicked()) {
    SaveScreenshot(main_window_,
                   platform::SnapshotWindow(state_.PickedWindow, state_.PickedWidth, state_.PickedHeight));
  }
  Hide();
  Destroy();
}

void WindowPickerFrame::EndWindowPick() { main_window_.ShowCentred(); }

}  // namespace ostrel::selection
