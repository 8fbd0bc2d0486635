#pragma once
// The dim veil over the frozen screen. The user drags the rectangle on it;
// the rubber band's inside is the veil's see-through colour, so the chosen
// part shows undimmed inside a red outline.
#include <memory>

#include "app/forward.h"
#include "platform/board.h"
#include "platform/form.h"

namespace ostrel::selection {

class FrozenScreenWindow;
class SelectionToolbar;

class SelectionLayerWindow : public platform::Form {
 public:
  SelectionLayerWindow(app::AppState& state, app::MainWindow& main_window, FrozenScreenWindow& frozen);
  ~SelectionLayerWindow() override;

  platform::DrawingBoard 画板1;

  SelectionToolbar* Toolbar() const { return toolbar_.get(); }

 private:
  void PrepareSelectionLayer();
  void EndAreaSelection();
  void BeginDrag(platform::Point at);
  void TrackDrag(platform::Point at);
  void EndDrag(platform::Point at);
  void AcceptByDoubleClick();

  app::AppState& state_;
  app::MainWindow& main_window_;
  FrozenScreenWindow& frozen_;
  std::unique_ptr<SelectionToolbar> toolbar_;
};

}  // namespace ostrel::selection
