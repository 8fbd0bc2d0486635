// Which hotkeys the start-up notice names, and which buttons it sends the
// user to instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/taken_hotkeys.h"

namespace ostrel::app {
namespace {

// Each row goes through both steps: the two registration results are reduced to one TakenHotkeys
// value, and that value is turned into the notice text.
TEST(TakenHotkeys, TheNoticeNamesTheTakenKeysAndTheirButtons) {
  struct Case {
    Registration start_key, stop_key;
    TakenHotkeys taken;
    // Words the text must contain and words it must not. The forbidden button names stand without
    // quotation marks, so even an unquoted mention fails the row.
    std::vector<std::string> named, not_named;
  };
  const std::vector<Case> cases = {
      {Registration::Registered, Registration::Registered, TakenHotkeys::None, {}, {}},
      {Registration::Refused, Registration::Registered, TakenHotkeys::StartKey, {"F2", "“开始录象”"}, {"F3", "停止录象"}},
      {Registration::Registered, Registration::Refused, TakenHotkeys::StopKey, {"F3", "“停止录象”", "任务栏"}, {"F2", "开始录象"}},
      {Registration::Refused, Registration::Refused, TakenHotkeys::Both, {"F2", "F3", "“开始录象”", "“停止录象”"}, {}},
  };
  for (const Case& c : cases) {
    const TakenHotkeys taken = WhichHotkeysTaken(c.start_key, c.stop_key);
    EXPECT_EQ(taken, c.taken);
    const std::string text = HotkeysTakenText(taken);
    // Checks both directions: no text when both keys registered, and some text as soon as one was
    // refused.
    EXPECT_EQ(text.empty(), taken == TakenHotkeys::None);
    for (const std::string& word : c.named) EXPECT_NE(text.find(word), std::string::npos) << word << " in: " << text;
    for (const std::string& word : c.not_named) EXPECT_EQ(text.find(word), std::string::npos) << word << " in: " << text;
  }
}

}  // namespace
}  // namespace ostrel::app
