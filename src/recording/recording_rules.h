#pragma once
// The pure rules a recording start follows, kept apart from the windows so
// they can be checked case by case.
#include <cstdint>
#include <string>

#include "app/app_state.h"
#include "platform/geometry.h"

namespace ostrel::recording {

struct RecordingSize {
  app::ScreenRect rect;  // the rectangle to record (the whole screen when none was chosen)
  int width = 0;
  int height = 0;
};

// Width and height of `chosen` as kept in the header's 16-bit fields, made
// positive; an empty rectangle stands for the whole primary screen.
RecordingSize DecideRecordingSize(const app::ScreenRect& chosen, platform::Size screen);

enum class DitherPrompt {
  None,
  SuggestTurningOn,   // both sides above 400 and dithering off
  SuggestTurningOff,  // a side of 400 or less and dithering on
};

DitherPrompt DecideDitherPrompt(int width, int height, bool dithering_ticked);

// The directory part of a path, ending in the platform's separator; a path
// without any separator comes back unchanged.
std::string DirectoryOfPath(const std::string& path);

// A delay as the frame record's 16-bit field keeps it.
inline int DelayField(std::int32_t pending_delay) { return static_cast<std::uint16_t>(pending_delay); }

}  // namespace ostrel::recording
