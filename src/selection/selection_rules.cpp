/*
 * Works out what the selection windows act on: the ordered rectangle of a drag, the toolbar's
 * place, the dimmed picture and the screenshot format. Only NormalizeSelection touches the shared
 * state.
 */
#include "selection/selection_rules.h"

#include "platform/bmp_file.h"
#include "platform/transcode.h"

namespace ostrel::selection {

app::ScreenRect NormalizedRect(app::ScreenPoint start, app::ScreenPoint end) {
  app::ScreenRect rect;
  if (start.x > end.x) {
    rect.left = end.x;
    rect.right = start.x;
  } else {
    rect.left = start.x;
    rect.right = end.x;
  }
  if (start.y > end.y) {
    rect.top = end.y;
    rect.bottom = start.y;
  } else {
    rect.top = start.y;
    rect.bottom = end.y;
  }
  return rect;
}

void NormalizeSelection(app::AppState& state) { state.RecordRect = NormalizedRect(state.SelectionStart, state.SelectionEnd); }

// On a 1920 by 1080 screen, a release at (1800, 500) gives (1612, 500), as 1800 exceeds 1920 - 188
// = 1732.
platform::Point ToolbarPosition(platform::Point mouse, platform::Size screen) {
  platform::Point at = mouse;
  if (mouse.x > screen.width - kToolbarSize.width) at.x = mouse.x - kToolbarSize.width;
  if (mouse.y > screen.height - kToolbarSize.height) at.y = mouse.y - kToolbarSize.height;
  return at;
}

platform::ImageBytes UnderBlackVeil(platform::ImageBytes bmp, int alpha) {
  platform::Size size;
  if (platform::Bmp32Rows(bmp, size) == nullptr) return bmp;
  const unsigned keep = 255u - static_cast<unsigned>(alpha & 0xFF);
  std::uint8_t lookup[256];
  // Adding 127 rounds to the nearest value: alpha 80 keeps 175, so 200 becomes (35000 + 127) / 255
  // = 137.
  for (unsigned v = 0; v < 256; ++v) lookup[v] = static_cast<std::uint8_t>((v * keep + 127) / 255);
  // A pixel's fourth byte goes through the table too; 0 stays 0.
  for (std::size_t i = platform::kBmpHeaderBytes; i < bmp.size(); ++i) bmp[i] = lookup[bmp[i]];
  return bmp;
}

ScreenshotFormat ChooseScreenshotFormat(bool bmp_selected, bool jpeg_selected, bool gif_selected) {
  if (bmp_selected) return {0, "bmp"};
  if (jpeg_selected) return {platform::kJpeg, "jpg"};
  if (gif_selected) return {platform::kGif, "gif"};
  return {};
}

}  // namespace ostrel::selection
