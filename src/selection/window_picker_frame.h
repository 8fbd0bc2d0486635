#pragma once
// Window pick mode: once a second the frame finds the window or control
// under the pointer, makes its rectangle the recording area and, every other
// second, covers it with a still picture of it inside a red border. A press
// on the picture takes it.
#include "app/forward.h"
#include "platform/board.h"
#include "platform/form.h"
#include "platform/timer.h"

namespace ostrel::selection {

class WindowPickerFrame : public platform::Form {
 public:
  WindowPickerFrame(app::AppState& state, app::MainWindow& main_window);
  ~WindowPickerFrame() override;

  platform::DrawingBoard 快照画板;
  platform::Timer 时钟1;

 private:
  void StartWindowPick();
  void FollowMouseWindow();
  void AcceptPickedWindow();
  void EndWindowPick();

  app::AppState& state_;
  app::MainWindow& main_window_;
};

}  // namespace ostrel::selection
