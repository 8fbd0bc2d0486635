#pragma once
// The main window's "选择区域" button: asks how the area is to be chosen and
// runs that mode until it ends.
#include "app/forward.h"

namespace ostrel::selection {

// Returns once the chosen mode has ended and the main window is back.
void ChooseSelectionMode(app::AppState& state, app::MainWindow& window);

}  // namespace ostrel::selection
