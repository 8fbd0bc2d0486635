#pragma once
// The three buttons shown where a drag ended: take the rectangle, drag
// again, or leave without changing the recording area.
#include "app/forward.h"
#include "platform/controls.h"
#include "platform/form.h"

namespace ostrel::selection {

class SelectionLayerWindow;

class SelectionToolbar : public platform::Form {
 public:
  SelectionToolbar(app::AppState& state, app::MainWindow& main_window, SelectionLayerWindow& layer);
  ~SelectionToolbar() override;

  platform::PushButton 按钮1;
  platform::PushButton 按钮2;
  platform::PushButton 按钮3;

 private:
  void PlaceToolbar();
  void ToolbarClosed();
  void ConfirmSelection();
  void CancelSelection();
  void ExitSelection();

  app::AppState& state_;
  app::MainWindow& main_window_;
  SelectionLayerWindow& layer_;
};

}  // namespace ostrel::selection
