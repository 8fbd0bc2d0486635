#pragma once
// Saving one picture of the chosen area or window as a BMP, JPEG or GIF file.
#include "app/forward.h"
#include "platform/geometry.h"

namespace ostrel::selection {

// Converts `image` (a BMP file) to the format the main window's radio
// buttons choose, asks for a file name with its second save dialog and
// writes exactly those bytes there. Anything that keeps the picture from
// being saved is said in an error box; no partial file is ever left.
void SaveScreenshot(app::MainWindow& window, platform::ImageBytes image);

}  // namespace ostrel::selection
