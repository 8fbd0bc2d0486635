#pragma once
// Backend-internal: keeping a layered window's shape in step with drawing.
class QWidget;

namespace ostrel::platform {

// When `window` (a top-level widget) is layered with a colour key, rebuilds
// its shape from what it shows now. Does nothing for other windows.
void ReshapeLayeredNow(QWidget* window);

}  // namespace ostrel::platform
