/*
 * Works out the size to record, whether to ask about dithering, and the folder part of a path;
 * nothing here keeps state between calls.
 */
#include "recording/recording_rules.h"

#include <cstdlib>

#include "platform/paths.h"

namespace ostrel::recording {

namespace {

// The header keeps a side in a signed 16-bit field; a negative side (an
// inverted rectangle) counts by its size.
int SideAsKept(std::int64_t side) { return std::abs(static_cast<int>(static_cast<std::int16_t>(side))); }

}  // namespace

RecordingSize DecideRecordingSize(const app::ScreenRect& chosen, platform::Size screen) {
  RecordingSize size;
  size.rect = chosen;
  // Widened before subtracting, so far-apart edges cannot overflow; edges 300 and 100 give -200,
  // kept as 200, while size.rect stays inverted.
  size.width = SideAsKept(std::int64_t{chosen.right} - chosen.left);
  size.height = SideAsKept(std::int64_t{chosen.bottom} - chosen.top);
  if (size.width == 0 || size.height == 0) {
    size.rect = {0, 0, screen.width, screen.height};
    size.width = screen.width;
    size.height = screen.height;
  }
  return size;
}

DitherPrompt DecideDitherPrompt(int width, int height, bool dithering_ticked) {
  // Both sides must exceed 400: 1920 x 400 still counts as small.
  if (width > 400 && height > 400) return dithering_ticked ? DitherPrompt::None : DitherPrompt::SuggestTurningOn;
  return dithering_ticked ? DitherPrompt::SuggestTurningOff : DitherPrompt::None;
}

std::string DirectoryOfPath(const std::string& path) {
  const std::size_t first = path.find_first_not_of(' ');
  if (first == std::string::npos) return path;
  const std::string trimmed = path.substr(first, path.find_last_not_of(' ') - first + 1);
  const std::size_t separator = trimmed.find_last_of(platform::kPathSeparators);
  // Without a separator the caller's text goes back with its spaces; otherwise the outer ones are
  // gone.
  if (separator == std::string::npos) return path;
  return trimmed.substr(0, separator + 1);
}

}  // namespace ostrel::recording
