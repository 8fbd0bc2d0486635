#pragma once
// The tool's main window: the four command buttons, the settings group and
// the invisible timer, canvas and save dialogs that recording and selection
// drive. Every setting is read straight from its control when needed.
#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/taken_hotkeys.h"
#include "platform/canvas.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/timer.h"

namespace ostrel::markers {
class MarkerHostWindow;
}  // namespace ostrel::markers

namespace ostrel::app {

class MainWindow : public platform::Form {
 public:
  explicit MainWindow(AppState& state);
  ~MainWindow() override;

  static const char* const kCaption;
  // The designed outer size is 359 x 204 with a fixed 3-pixel border and a
  // 19-pixel title bar; the window manager draws our frame, so we ask for
  // the client area that frame leaves.
  static constexpr platform::Size kClientSize{353, 179};

  platform::GroupBox 分组框1;
  platform::Label 标签3;
  platform::Label 标签1;
  platform::HorizontalSlider 滑块条1;
  platform::Label 标签4;
  platform::Label 标签2;
  platform::HorizontalSlider 滑块条2;
  platform::CheckBox 选择框1;
  platform::RadioButton 单选框1;
  platform::RadioButton 单选框2;
  platform::RadioButton 单选框3;
  platform::CheckBox 选择框2;
  platform::CheckBox 选择框3;
  platform::CheckBox 选择框4;
  platform::CheckBox 选择框6;
  platform::CheckBox 选择框5;
  platform::PushButton 按钮1;
  platform::PushButton 按钮2;
  platform::PushButton 按钮3;
  platform::PushButton 按钮4;

  platform::Timer 时钟1;
  platform::Canvas 画板1;
  platform::SaveFileDialog 通用对话框1;
  platform::SaveFileDialog 通用对话框2;

  // Slider read-outs: each label shows its slider's position.
  void ShowFrameDelay();
  void ShowCaptureInterval();
  // "提示": shows or hides the corner markers as the box says.
  void SwitchMarkers();

  // Tells the user, once, which of F2 and F3 another program held when
  // this window was created; nothing when both were free. Call it once the
  // window is shown.
  void ReportTakenHotkeys();

  // The marker host while loaded (and after, until the next load).
  markers::MarkerHostWindow* MarkerHost() const { return marker_host_.get(); }

 private:
  void Created();
  void AboutToBeDestroyed();
  void LoadMarkerHost();
  void SetMarkersAlwaysOnTop(bool on_top);
  void CloseMarkerHost();

  AppState& state_;
  std::unique_ptr<markers::MarkerHostWindow> marker_host_;
  TakenHotkeys taken_hotkeys_ = TakenHotkeys::None;
};

}  // namespace ostrel::app
