#pragma once
// The state the program's windows share, created once at start-up and
// released at exit. Members keep the names the rest of the program uses.
#include <array>
#include <cstdint>
#include <functional>

#include "gif/gif_encoder.h"
#include "platform/geometry.h"
#include "platform/hotkeys.h"
#include "recording/recording.h"

namespace ostrel::app {

// The recording rectangle in screen pixels; right and bottom are exclusive.
// Never reordered, so dragged markers can leave it inverted.
struct ScreenRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const ScreenRect&) const = default;
};

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// One corner marker's drag: 1 from a press on it to the release on it, and
// the pointer's offset from the marker's top-left at the press. Kept here, not
// in the marker, because it outlives the marker windows.
struct MarkerDragState {
  std::int32_t Dragging = 0;
  std::int32_t GrabOffsetX = 0;
  std::int32_t GrabOffsetY = 0;
};

// What the recording and the area selection ask of the corner markers; the
// main window, which owns the marker host, fills them in. Each is called only
// as documented.
struct MarkerHooks {
  // Loads the marker host without owner, not modal; it sets MarkersShown.
  std::function<void()> LoadMarkerHost;
  // Keeps the four markers above other windows, or lets them go.
  std::function<void(bool)> SetMarkersAlwaysOnTop;
  // Destroys the marker host and the markers; it clears MarkersShown.
  std::function<void()> CloseMarkerHost;
};

struct AppState {
  gif::GifEncoder GifEncoder{recording::DecodeFrameImage};
  gif::GifHeaderOptions GifHeaderOptions;  // Loop = 1 until a recording sets it
  ScreenRect RecordRect;
  gif::FrameOptions FrameOptions;  // Delay = 60 until the first frame
  MarkerHooks Markers;
  // The raw capture that became the last frame.
  platform::ImageBytes PreviousFrame;
  // Delay to give the next frame, in 1/100 s.
  std::int32_t PendingDelay = 0;
  // Pointer position when the last frame was added.
  std::int32_t LastCursorX = 0;
  std::int32_t LastCursorY = 0;
  // Dither flag of the current recording, 0 or 1.
  std::int32_t DitherEnabled = 0;
  // 1 while the marker host and the four markers are loaded.
  std::int32_t MarkersShown = 0;
  // The two ends of a rubber-band drag.
  ScreenPoint SelectionStart;
  // The global F2/F3 registrations; destroying it withdraws them.
  platform::热键类 HotkeyObject;
  ScreenPoint SelectionEnd;

  // Area selection: 1 while the selection toolbar is loaded; 1 between a
  // press and its release on the selection layer.
  std::int32_t ToolbarShown = 0;
  std::int32_t SelectionDragging = 0;
  // Window pick: the window found under the pointer at the last tick, and
  // the size of its rectangle.
  platform::WindowHandle PickedWindow = 0;
  std::int32_t PickedWidth = 0;
  std::int32_t PickedHeight = 0;

  // Corner markers: 1 while the last mouse move over a marker was over the
  // dragged one, so RecordRect follows the markers; the drags by corner
  // (top-left, top-right, bottom-right, bottom-left).
  std::int32_t MarkerDragSync = 0;
  std::array<MarkerDragState, 4> MarkerDrag;
};

}  // namespace ostrel::app
