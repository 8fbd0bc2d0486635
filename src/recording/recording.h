#pragma once
// Recording: start, the capture tick, stop, and saving the animation. All of
// these run on the GUI thread as handlers of the main window's buttons, its
// timer and the global hotkeys.
#include <cstdint>
#include <span>

#include "app/forward.h"
#include "gif/image.h"

namespace ostrel::recording {

// Begins a new, empty animation of the recording rectangle and starts the
// capture timer (F2 while recording starts again from scratch).
void StartRecording(app::AppState& state, app::MainWindow& window);

// Captures the rectangle; a changed picture or a moved pointer becomes a
// frame carrying the delay built up since the last one.
void CaptureTick(app::AppState& state, app::MainWindow& window);

// Stops the timer, brings the main window back and asks where to save.
void StopRecording(app::AppState& state, app::MainWindow& window);

// Asks for a file name and writes the animation there; remembers the folder.
void SaveAnimation(app::AppState& state, app::MainWindow& window);

// Frame images for the encoder: our own BMPs directly, anything else (JPEG,
// GIF re-encodings) through the platform's codecs.
bool DecodeFrameImage(std::span<const std::uint8_t> file, gif::DecodedImage& image);

}  // namespace ostrel::recording
