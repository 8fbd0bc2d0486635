#pragma once
// The pure rules of the area selection, kept apart from the windows so they
// can be checked case by case.
#include <cstdint>

#include "app/app_state.h"
#include "platform/geometry.h"

namespace ostrel::selection {

// The rectangle between the two ends of a drag, whichever way it went:
// left <= right and top <= bottom, the ends themselves as edges.
app::ScreenRect NormalizedRect(app::ScreenPoint start, app::ScreenPoint end);

// Writes RecordRect from SelectionStart and SelectionEnd.
void NormalizeSelection(app::AppState& state);

inline constexpr platform::Size kToolbarSize{188, 32};

// Where the toolbar's top-left corner goes for a release at `mouse`: at the
// mouse, or left of / above it by its own size where it would run past the
// right / bottom edge of the screen.
platform::Point ToolbarPosition(platform::Point mouse, platform::Size screen);

// The opacity of the veil over the frozen picture, of 255.
inline constexpr int kVeilAlpha = 80;

// `bmp` (one of our 32-bit captures) as it looks under a black veil of
// `alpha`/255: every channel scaled by (255 - alpha) / 255. Other files come
// back unchanged.
platform::ImageBytes UnderBlackVeil(platform::ImageBytes bmp, int alpha);

// How a screenshot is stored, from the main window's format choice.
struct ScreenshotFormat {
  int transcode_code = 0;               // 0: kept as BMP
  const char* default_extension = nullptr;  // nullptr: left as it was
};
ScreenshotFormat ChooseScreenshotFormat(bool bmp_selected, bool jpeg_selected, bool gif_selected);

}  // namespace ostrel::selection
