#pragma once
// A still picture of the whole screen, taken as the area mode starts, so
// the user selects on a frozen desktop while the real one goes on changing.
// The selection layer lies over it.
#include <memory>

#include "app/forward.h"
#include "platform/board.h"
#include "platform/form.h"

namespace ostrel::selection {

class SelectionLayerWindow;

class FrozenScreenWindow : public platform::Form {
 public:
  FrozenScreenWindow(app::AppState& state, app::MainWindow& main_window);
  ~FrozenScreenWindow() override;

  platform::DrawingBoard 画板1;

  SelectionLayerWindow* Layer() const { return layer_.get(); }

 private:
  void ShowFrozenScreen();

  app::AppState& state_;
  app::MainWindow& main_window_;
  std::unique_ptr<SelectionLayerWindow> layer_;
};

}  // namespace ostrel::selection
