/*
 * Checks how message procedures are layered on one window handle. Setting a procedure hands back
 * the one it replaces; the new one can pass messages on to it, and setting it again undoes the
 * replacement. Layers are undone in reverse order, since each saved value is what lay beneath. The
 * packing of two words into one message parameter is checked separately.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/window_procedure.h"

namespace ostrel::platform {
namespace {

TEST(WindowProcedure, ReplacedProceduresChainAndRestore) {
  constexpr WindowHandle kWindow = 0x4100001;
  EXPECT_EQ(DispatchWindowMessage(kWindow, kHotkeyMessage, 1, 0), 0)
      << "a window nobody hooked ignores messages";

  std::vector<unsigned> seen;
  const WindowProcedure inner = [&](WindowHandle, unsigned message, std::uintptr_t,
                                    std::intptr_t) -> std::intptr_t {
    seen.push_back(message);
    return 7;
  };
  const WindowProcedure first_previous = SetWindowProcedure(kWindow, inner);
  EXPECT_EQ(CallWindowProcedure(first_previous, kWindow, 15, 0, 0), 0);

  // A second procedure handles one message and passes on the rest.
  WindowProcedure saved;
  // The lambda holds saved by reference because its value arrives only when SetWindowProcedure
  // returns; a copy would keep the value from before the assignment.
  saved = SetWindowProcedure(kWindow, [&](WindowHandle w, unsigned message, std::uintptr_t wp,
                                          std::intptr_t lp) -> std::intptr_t {
    if (message == kHotkeyMessage) return static_cast<std::intptr_t>(wp) * 100 + (lp >> 16);
    return CallWindowProcedure(saved, w, message, wp, lp);
  });
  EXPECT_EQ(DispatchWindowMessage(kWindow, kHotkeyMessage, 2, MakeLParam(0, 113)), 313);
  EXPECT_EQ(DispatchWindowMessage(kWindow, 15, 0, 0), 7);
  EXPECT_EQ(seen, std::vector<unsigned>{15});

  // Putting the saved one back restores the earlier behaviour.
  SetWindowProcedure(kWindow, saved);
  EXPECT_EQ(DispatchWindowMessage(kWindow, kHotkeyMessage, 2, 0), 7);
  SetWindowProcedure(kWindow, first_previous);
  EXPECT_EQ(DispatchWindowMessage(kWindow, kHotkeyMessage, 2, 0), 0);
  // One 15 and one hotkey message: inner saw nothing while it was replaced or after it was
  // removed.
  EXPECT_EQ(seen.size(), 2u);
}

TEST(WindowProcedure, LParamPacksLowAndHighWords) {
  EXPECT_EQ(MakeLParam(4 | 2, 113), (113 << 16) | 6);
  EXPECT_EQ(MakeLParam(0x12345, 0xABCDE), static_cast<std::intptr_t>(0xBCDE2345u));
}

}  // namespace
}  // namespace ostrel::platform
