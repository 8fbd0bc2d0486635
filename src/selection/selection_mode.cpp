/*
 * Closes any markers, asks how the area is to be chosen and runs the matching window modally. The
 * main window is hidden before the mode starts, and nothing here shows it again: the closing
 * handlers of the mode's windows do that.
 */
#include "selection/selection_mode.h"

#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/pumping_wait.h"
#include "selection/frozen_screen_window.h"
#include "selection/window_picker_frame.h"

namespace ostrel::selection {

namespace {

constexpr const char* kModeTitle = "请选择录制方式：";
constexpr const char* kModeQuestion = "如果您您要选择录制窗口及部件，请按\"是\"\r\n如果您要录制指定区域，请按\"否\"";

}  // namespace

void ChooseSelectionMode(app::AppState& state, app::MainWindow& window) {
  if (state.MarkersShown != 0 && state.Markers.CloseMarkerHost) state.Markers.CloseMarkerHost();
  // The markers (and the button's own press) are off the screen before the
  // question comes up.
  platform::PumpingWait(500000);
  const platform::Answer answer = platform::AskYesNo(&window, kModeTitle, kModeQuestion);
  window.Hide();
  // Any answer other than Yes leads to the frozen screen.
  if (answer == platform::Answer::Yes) {
    WindowPickerFrame frame(state, window);
    frame.Load(platform::Modality::Modal);
  } else {
    FrozenScreenWindow frozen(state, window);
    frozen.Load(platform::Modality::Modal);
  }
}

}  // namespace ostrel::selection
