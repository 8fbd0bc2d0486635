// The rules a recording start follows: the size taken from the chosen
// rectangle, the dithering question, the delay field, the remembered folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "recording/recording_rules.h"

namespace ostrel::recording {
namespace {

// Cases that fall back to the whole screen expect this size, with the origin at 0, 0.
constexpr platform::Size kScreen{1920, 1080};

// The size is each side's edge difference cut to a signed 16-bit value and then made positive.
// Zero on either side drops the chosen rectangle for the whole screen.
TEST(RecordingSize, FromTheChosenRectangle) {
  struct Case {
    const char* what;
    app::ScreenRect chosen;
    // Kept with its edges as chosen, even when they are inverted, so only width and height tell
    // the positive size.
    app::ScreenRect recorded;
    // These can disagree with the rectangle: 70000 - 65536 = 4464, and 40000 - 65536 = -25536,
    // which becomes 25536.
    int width, height;
  };
  const std::vector<Case> cases = {
      {"nothing chosen: whole screen", {0, 0, 0, 0}, {0, 0, 1920, 1080}, 1920, 1080},
      {"zero width: whole screen", {100, 100, 100, 300}, {0, 0, 1920, 1080}, 1920, 1080},
      {"zero height: whole screen", {100, 100, 300, 100}, {0, 0, 1920, 1080}, 1920, 1080},
      {"plain", {10, 20, 410, 320}, {10, 20, 410, 320}, 400, 300},
      {"right < left counts by size", {500, 20, 100, 320}, {500, 20, 100, 320}, 400, 300},
      {"both inverted", {500, 400, 100, 100}, {500, 400, 100, 100}, 400, 300},
      {"off screen is kept", {-50, -60, 50, 40}, {-50, -60, 50, 40}, 100, 100},
      // The header keeps a side in a signed 16-bit field.
      {"70000 wide keeps the low 16 bits", {0, 0, 70000, 10}, {0, 0, 70000, 10}, 4464, 10},
      {"40000 wide reads as -25536, made positive", {0, 0, 40000, 10}, {0, 0, 40000, 10}, 25536, 10},
      {"65536 wide reads as 0: whole screen", {0, 0, 65536, 10}, {0, 0, 1920, 1080}, 1920, 1080},
  };
  for (const Case& c : cases) {
    const RecordingSize size = DecideRecordingSize(c.chosen, kScreen);
    EXPECT_EQ(size.rect, c.recorded) << c.what;
    EXPECT_EQ(size.width, c.width) << c.what;
    EXPECT_EQ(size.height, c.height) << c.what;
  }
}

// Dithering suits a recording only when both sides are over 400, so 401 x 400 and 400 x 900 do not
// qualify. A prompt appears only when the tick disagrees with that; a tick that already fits gives
// None.
TEST(DitherPrompt, DependsOnBothSidesAndTheTick) {
  struct Case {
    int width, height;
    bool ticked;
    DitherPrompt expected;
  };
  const std::vector<Case> cases = {
      {401, 401, false, DitherPrompt::SuggestTurningOn},
      {401, 401, true, DitherPrompt::None},
      {401, 400, true, DitherPrompt::SuggestTurningOff},
      {401, 400, false, DitherPrompt::None},
      {400, 900, false, DitherPrompt::None},
      {400, 900, true, DitherPrompt::SuggestTurningOff},
      {500, 500, true, DitherPrompt::None},
      {500, 500, false, DitherPrompt::SuggestTurningOn},
      {1920, 1080, false, DitherPrompt::SuggestTurningOn},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideDitherPrompt(c.width, c.height, c.ticked), c.expected)
        << c.width << "x" << c.height << (c.ticked ? " ticked" : " not ticked");
  }
}

TEST(DelayField, KeepsTheLow16Bits) {
  EXPECT_EQ(DelayField(50), 50);
  EXPECT_EQ(DelayField(65535), 65535);
  // The first value that no longer fits in 16 bits; it wraps to zero instead of stopping at 65535.
  EXPECT_EQ(DelayField(65536), 0);
  EXPECT_EQ(DelayField(66000), 464);  // 66 unchanged ticks at 1000 each
  EXPECT_EQ(DelayField(67 * 1000), 1464);
}

// The separator itself stays in the result, so a file name can be appended directly. Blanks around
// the path go only when a separator is found.
TEST(DirectoryOfPath, CutsAtTheLastSeparator) {
  struct Case {
    std::string path, directory;
  };
  const std::vector<Case> cases = {
      {"/home/user/a/b.gif", "/home/user/a/"},
      {"  /home/user/a/b.gif  ", "/home/user/a/"},
      {"/home/my files/x y.gif", "/home/my files/"},
      {"/b.gif", "/"},
      {"/tmp/out/", "/tmp/out/"},
      {"b.gif", "b.gif"},
      {"  b.gif ", "  b.gif "},  // no separator: returned as it came, untrimmed
      {"", ""},
      {"   ", "   "},
  };
  // The quotes in the message make leading and trailing blanks visible when a case fails.
  for (const Case& c : cases) EXPECT_EQ(DirectoryOfPath(c.path), c.directory) << '"' << c.path << '"';
}

TEST(DirectoryOfPath, CutsAtTheLastOfEverySeparatorThePlatformTakes) {
  // Windows takes both '\\' and '/', and a typed path may mix them.
  for (const char first : platform::kPathSeparators) {
    // With two separators this runs four pairs. In the mixed ones, looking for just one kind would
    // cut too early or too late.
    for (const char last : platform::kPathSeparators) {
      // The std::string comes first so that + appends the character; on a bare literal it would
      // move the pointer.
      const std::string path = std::string("C:") + first + "my files" + last + "b.gif";
      EXPECT_EQ(DirectoryOfPath(path), std::string("C:") + first + "my files" + last) << path;
    }
  }
}

}  // namespace
}  // namespace ostrel::recording
