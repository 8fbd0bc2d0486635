/*
 * Builds the main window, connects its controls to the recording and selection functions, and owns
 * the marker host. The constructor only wires handlers; the hotkeys wait for Created, because
 * registering them needs the window's system handle. Other code reaches the markers through the
 * hooks placed in the shared state, and MarkersShown there tells this window whether a host is up.
 */
#include "app/main_window.h"

#include "markers/marker_host_window.h"
#include "platform/dialogs.h"
#include "platform/key_grab.h"
#include "recording/recording.h"
#include "selection/selection_mode.h"

namespace ostrel::app {

namespace {

constexpr platform::Colour kRed{255, 0, 0};

platform::FormDesign MainWindowDesign() {
  platform::FormDesign design;
  design.caption = MainWindow::kCaption;
  design.position = {50, 50};
  design.client_size = MainWindow::kClientSize;
  design.frame = platform::FrameStyle::FixedDialog;
  return design;
}

}  // namespace

const char* const MainWindow::kCaption = "GIF屏幕录象工具 V1.02 By Vannick";

// Members are initialised in the order the header declares them, so 分组框1 must stay declared before
// the controls that take it as parent. The read-outs start as the literals "50" and "500" because
// their handlers run only on a position change; keep them equal to the sliders' starting values.
MainWindow::MainWindow(AppState& state)
    : Form(MainWindowDesign()),
      分组框1(*this, {4, 3, 346, 124}, "设置"),
      标签3(分组框1, {6, 13, 43, 24}, "帧延迟："),
      标签1(分组框1, {49, 12, 26, 24}, "50", kRed),
      滑块条1(分组框1, {74, 15, 270, 16}, 1, 1000, 50),
      标签4(分组框1, {6, 41, 41, 24}, "录延迟："),
      标签2(分组框1, {47, 41, 31, 24}, "500", kRed),
      滑块条2(分组框1, {74, 44, 270, 16}, 1, 1000, 500),
      选择框1(分组框1, {5, 69, 80, 24}, "录制时隐藏", true),
      单选框1(分组框1, {85, 69, 86, 24}, "单帧BMP保存", true),
      单选框2(分组框1, {170, 69, 92, 24}, "单帧JPG保存", false),
      单选框3(分组框1, {255, 69, 86, 24}, "单帧GIF保存", false),
      选择框2(分组框1, {5, 94, 72, 24}, "提示", true),
      选择框3(分组框1, {53, 93, 71, 24}, "抖动算法", false),
      选择框4(分组框1, {126, 93, 69, 24}, "录制光标", true),
      选择框6(分组框1, {207, 93, 69, 24}, "循环播放", true),
      选择框5(分组框1, {287, 93, 48, 24}, "截图", false),
      按钮1(*this, {3, 136, 82, 30}, "开始录象(&F2)"),
      按钮2(*this, {91, 136, 82, 30}, "停止录象(&F3)"),
      按钮3(*this, {179, 136, 82, 30}, "保存图片(&S)"),
      按钮4(*this, {266, 136, 82, 30}, "选择区域"),
      时钟1(*this, 0),
      画板1(*this, {8, 176, 96, 48}),
      通用对话框1(*this, {"保存录象图片", "GIF图片(*.gif)|*.gif", "gif"}),
      通用对话框2(*this, {}),
      state_(state) {
  按钮2.SetEnabled(false);

  OnCreated = [this] { Created(); };
  OnAboutToBeDestroyed = [this] { AboutToBeDestroyed(); };
  按钮1.OnClicked = [this] { recording::StartRecording(state_, *this); };
  按钮2.OnClicked = [this] { recording::StopRecording(state_, *this); };
  按钮3.OnClicked = [this] { recording::SaveAnimation(state_, *this); };
  按钮4.OnClicked = [this] { selection::ChooseSelectionMode(state_, *this); };
  时钟1.OnTick = [this] { recording::CaptureTick(state_, *this); };
  滑块条1.OnPositionChanged = [this] { ShowFrameDelay(); };
  滑块条2.OnPositionChanged = [this] { ShowCaptureInterval(); };
  选择框2.OnClicked = [this] { SwitchMarkers(); };
  // These hooks capture this window, so they are usable only while it exists; the destructor
  // empties them.
  state_.Markers.LoadMarkerHost = [this] { LoadMarkerHost(); };
  state_.Markers.SetMarkersAlwaysOnTop = [this](bool on_top) { SetMarkersAlwaysOnTop(on_top); };
  state_.Markers.CloseMarkerHost = [this] { CloseMarkerHost(); };
}

// Destroy has to run here, while the controls, marker_host_ and the hooks still exist; by the time
// the base destructor runs, the members are gone. It may be a second call, after an explicit
// Destroy by the window's user.
MainWindow::~MainWindow() {
  Destroy();
  // The state outlives this window; its marker calls must not reach it.
  state_.Markers = {};
}

void MainWindow::ShowFrameDelay() { 标签1.SetText(std::to_string(滑块条1.Position())); }

void MainWindow::ShowCaptureInterval() { 标签2.SetText(std::to_string(滑块条2.Position())); }

void MainWindow::Created() {
  // F2 and F3 reach the recording from any application, whatever the
  // buttons' states. A key another program holds is reported once the
  // window shows; the buttons still work.
  const platform::WindowHandle window = SystemHandle();
  const std::int32_t start_id =
      state_.HotkeyObject.Register(window, 0, platform::kVirtualKeyF2,
                                   [this](platform::WindowHandle, unsigned, std::uintptr_t, std::intptr_t) -> std::intptr_t {
                                     recording::StartRecording(state_, *this);
                                     return 0;
                                   });
  const std::int32_t stop_id =
      state_.HotkeyObject.Register(window, 0, platform::kVirtualKeyF3,
                                   [this](platform::WindowHandle, unsigned, std::uintptr_t, std::intptr_t) -> std::intptr_t {
                                     recording::StopRecording(state_, *this);
                                     return 0;
                                   });
  // An id of 0 means the key was refused. With start_id 0 and a non-zero stop_id the result is
  // StartKey, so the later message names F2 alone.
  auto outcome = [](std::int32_t id) { return id != 0 ? Registration::Registered : Registration::Refused; };
  taken_hotkeys_ = WhichHotkeysTaken(outcome(start_id), outcome(stop_id));
  state_.DitherEnabled = 0;
}

void MainWindow::ReportTakenHotkeys() {
  if (taken_hotkeys_ == TakenHotkeys::None) return;
  platform::ShowError(this, kHotkeysTakenTitle, HotkeysTakenText(taken_hotkeys_));
  // Cleared after the message, so another call returns at the first test.
  taken_hotkeys_ = TakenHotkeys::None;
}

// The box and MarkersShown are compared, so a click that finds them already in agreement neither
// loads a second host nor closes one that is gone.
void MainWindow::SwitchMarkers() {
  if (选择框2.IsTicked() && state_.MarkersShown == 0) LoadMarkerHost();
  if (!选择框2.IsTicked() && state_.MarkersShown == 1) CloseMarkerHost();
}

void MainWindow::AboutToBeDestroyed() {
  // The host is loaded without an owner, so it is closed explicitly here.
  if (state_.MarkersShown == 1) CloseMarkerHost();
}

void MainWindow::LoadMarkerHost() {
  // Loading a window that is loaded already does nothing: the markers stay
  // where they are.
  if (marker_host_ && marker_host_->IsLoaded()) return;
  // A host closed earlier is replaced by a fresh object, not loaded again. The new one is
  // constructed before the assignment deletes the old, so both exist for a moment and share
  // state_.
  marker_host_ = std::make_unique<markers::MarkerHostWindow>(state_);
  marker_host_->Load();
}

void MainWindow::SetMarkersAlwaysOnTop(bool on_top) {
  // With no host loaded the request is dropped, not remembered: markers loaded later do not
  // receive it from here.
  if (!marker_host_ || !marker_host_->IsLoaded()) return;
  marker_host_->TopLeftMarker.SetAlwaysOnTop(on_top);
  marker_host_->TopRightMarker.SetAlwaysOnTop(on_top);
  marker_host_->BottomRightMarker.SetAlwaysOnTop(on_top);
  marker_host_->BottomLeftMarker.SetAlwaysOnTop(on_top);
}

void MainWindow::CloseMarkerHost() {
  // The window is destroyed but the object is kept, so marker_host_ being set does not mean
  // markers are showing; that is why the other methods also ask IsLoaded.
  if (marker_host_) marker_host_->Destroy();
}

}  // namespace ostrel::app
