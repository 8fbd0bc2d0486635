// The hotkey class on a real X server: real grabs, real key presses (xdotool).
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/hotkeys.h"
#include "platform/key_grab.h"
#include "platform/pumping_wait.h"
#include "platform/window_procedure.h"
#include "support.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace ostrel::platform {
namespace {

using test::Xdotool;
using test::WaitUntil;

// Register takes these key codes, and they come back as the second argument of MakeLParam in the
// messages the tests expect.
constexpr std::int32_t kF2 = 113;
constexpr std::int32_t kF3 = 114;

// One call exactly as the procedure received it. The defaulted equality lets a test compare all
// four values at once.
struct Message {
  WindowHandle window;
  unsigned message;
  std::uintptr_t wparam;
  std::intptr_t lparam;
  bool operator==(const Message&) const = default;
};

// Records the calls it receives; result = its tag.
struct Recorder {
  // Distinct tags show which procedure answered, because DispatchWindowMessage hands back the
  // result of the procedure it reached.
  explicit Recorder(std::intptr_t tag = 0) : tag(tag) {}
  std::intptr_t tag;
  std::vector<Message> calls;
  // The returned procedure captures this, so the recorder must stay at its address for as long as
  // the procedure can be called.
  WindowProcedure Procedure() {
    return [this](WindowHandle w, unsigned m, std::uintptr_t wp, std::intptr_t lp) {
      calls.push_back({w, m, wp, lp});
      return tag;
    };
  }
};

class Hotkeys : public testing::Test {
 protected:
  void SetUp() override {
    // winId() creates the native window without showing it, so most tests here run with two
    // windows that never appear.
    window_a = a.winId();
    window_b = b.winId();
  }
  void TearDown() override {
    // The test body's recorders are already destroyed here, so every procedure pointing to them
    // must go before Settle processes events. UnregisterAll comes first because unhooking puts the
    // window's earlier procedure back, which the next two lines then clear.
    hotkeys.UnregisterAll();
    SetWindowProcedure(window_a, {});
    SetWindowProcedure(window_b, {});
    test::Settle(50);  // let stray presses drain before the next test
  }

  QWidget a;
  QWidget b;
  WindowHandle window_a = 0;
  WindowHandle window_b = 0;
  // The table, the id counter and the hooked window are shared by all objects of this class, so
  // anything left registered would shift the ids the next test expects.
  热键类 hotkeys;
};

TEST_F(Hotkeys, SameKeyTwiceOnlyTheNewestCallbackRuns) {
  Recorder first(11), second(22);
  EXPECT_EQ(hotkeys.Register(window_a, 0, kF2, first.Procedure()), 1);
  EXPECT_EQ(hotkeys.Register(window_a, 0, kF2, second.Procedure()), 2);

  const auto& table = 热键类::HotkeyTable();
  ASSERT_EQ(table.size(), 2u);
  // Taking the key again withdraws the older entry but leaves it in place, so an id stays equal to
  // its table position plus one: ids 1 and 2 sit at indexes 0 and 1.
  EXPECT_EQ(table[0].key, kWithdrawnKey);
  EXPECT_EQ(table[0].id, 1);
  EXPECT_EQ(table[1].key, kF2);
  EXPECT_EQ(table[1].id, 2);
  // The counter holds the last id given out, so it is 2 after two registrations and 0 before the
  // first.
  EXPECT_EQ(热键类::NextHotkeyId(), 2);
  EXPECT_EQ(热键类::HookedWindow(), window_a);

  Xdotool({"key", "F2"});
  ASSERT_TRUE(WaitUntil([&] { return !second.calls.empty(); }));
  // The wait above ends at the first call. The extra time lets a duplicate or a call to the
  // withdrawn callback show up before the counts are checked.
  test::Settle(100);
  EXPECT_TRUE(first.calls.empty());
  ASSERT_EQ(second.calls.size(), 1u);
  EXPECT_EQ(second.calls[0], (Message{window_a, kHotkeyMessage, 2, MakeLParam(0, kF2)}));
}

TEST_F(Hotkeys, AnotherWindowTakesTheKeyButIsNotHooked) {
  Recorder own_a(1), own_b(2), callback_a, callback_b;
  SetWindowProcedure(window_a, own_a.Procedure());
  SetWindowProcedure(window_b, own_b.Procedure());

  EXPECT_EQ(hotkeys.Register(window_a, 0, kF2, callback_a.Procedure()), 1);
  EXPECT_EQ(hotkeys.Register(window_b, 0, kF2, callback_b.Procedure()), 2);
  EXPECT_EQ(热键类::HotkeyTable()[0].key, kWithdrawnKey) << "A's registration is withdrawn";
  EXPECT_EQ(热键类::HookedWindow(), window_a) << "only the first window is hooked";

  // B's press goes to B's own procedure; no callback runs.
  Xdotool({"key", "F2"});
  ASSERT_TRUE(WaitUntil([&] { return !own_b.calls.empty(); }));
  EXPECT_EQ(own_b.calls[0], (Message{window_b, kHotkeyMessage, 2, MakeLParam(0, kF2)}));
  EXPECT_TRUE(callback_a.calls.empty());
  EXPECT_TRUE(callback_b.calls.empty());

  // Other messages to the hooked window still reach its own procedure.
  EXPECT_EQ(DispatchWindowMessage(window_a, 0x0010, 0, 0), 1);

  // UnregisterAll releases B's grab too, and unhooks A.
  hotkeys.UnregisterAll();
  EXPECT_TRUE(热键类::HotkeyTable().empty());
  own_b.calls.clear();
  Xdotool({"key", "F2"});
  // The absence of a call cannot be waited for, so the test allows a fixed time in which a
  // leftover grab would have delivered the press.
  test::Settle(300);
  EXPECT_TRUE(own_b.calls.empty());
  // Result 1 is the tag of own_a. While the hook was in place, id 1 would have gone to callback_a,
  // whose tag is 0.
  EXPECT_EQ(DispatchWindowMessage(window_a, kHotkeyMessage, 1, 0), 1) << "A's procedure is back";
}

TEST_F(Hotkeys, IdentifiersRestartAfterUnregisterAll) {
  Recorder f2, f3, again;
  EXPECT_EQ(hotkeys.Register(window_a, 0, kF2, f2.Procedure()), 1);
  EXPECT_EQ(hotkeys.Register(window_a, 0, kF3, f3.Procedure()), 2);
  hotkeys.UnregisterAll();
  EXPECT_EQ(热键类::NextHotkeyId(), 0);
  EXPECT_TRUE(热键类::HotkeyTable().empty());
  hotkeys.UnregisterAll();  // nothing left: changes nothing

  // A copy works on the same registrations.
  热键类* copy = new 热键类(hotkeys);
  // Id 1 shows that the copy uses the shared counter, which UnregisterAll had set back to 0.
  EXPECT_EQ(copy->Register(window_b, 0, kF3, again.Procedure()), 1);
  EXPECT_EQ(热键类::HookedWindow(), window_b) << "the new first registration hooks afresh";
  EXPECT_EQ(hotkeys.HotkeyTable().size(), 1u);

  Xdotool({"key", "F3"});
  ASSERT_TRUE(WaitUntil([&] { return !again.calls.empty(); }));
  EXPECT_EQ(again.calls[0].wparam, 1u);
  EXPECT_TRUE(f3.calls.empty());

  delete copy;  // its destruction withdraws everything, for every object
  EXPECT_TRUE(hotkeys.HotkeyTable().empty());
}

TEST_F(Hotkeys, PressQueuedBeforeUnregisterStillRunsItsCallback) {
  Recorder callback;
  ASSERT_EQ(hotkeys.Register(window_a, 0, kF2, callback.Procedure()), 1);

  // The press is generated while the key is ours, then withdrawn before the
  // queue is processed.
  Xdotool({"key", "F2"});
  // Unregister returns 1 when it released the key. It only marks the entry as withdrawn and keeps
  // its callback, which is how the press already queued still finds it.
  EXPECT_EQ(hotkeys.Unregister(window_a, 1), 1);
  EXPECT_EQ(热键类::HotkeyTable()[0].key, kWithdrawnKey);
  ASSERT_TRUE(WaitUntil([&] { return !callback.calls.empty(); }));

  // Once withdrawn, new presses do nothing, and the id stays used.
  callback.calls.clear();
  Xdotool({"key", "F2"});
  test::Settle(300);
  EXPECT_TRUE(callback.calls.empty());
  EXPECT_EQ(hotkeys.Unregister(window_a, 1), 0) << "nothing left to release";
  EXPECT_EQ(热键类::NextHotkeyId(), 1);

  // A message for a withdrawn entry still calls it; ids naming no entry are dropped.
  EXPECT_EQ(DispatchWindowMessage(window_a, kHotkeyMessage, 1, MakeLParam(0, kF2)), 0);
  EXPECT_EQ(callback.calls.size(), 1u);
  // The table has one entry, so only id 1 is valid. 0 and 2 lie just outside the range, and -1
  // becomes the largest unsigned value, which must not pass a bounds check.
  EXPECT_EQ(DispatchWindowMessage(window_a, kHotkeyMessage, 0, 0), 0);
  EXPECT_EQ(DispatchWindowMessage(window_a, kHotkeyMessage, 2, 0), 0);
  EXPECT_EQ(DispatchWindowMessage(window_a, kHotkeyMessage, static_cast<std::uintptr_t>(-1), 0),
            0);
  EXPECT_EQ(callback.calls.size(), 1u);
}

TEST_F(Hotkeys, KeyHeldByAnotherClientIsRefusedWithoutUsingAnId) {
  test::OtherClient other;
  ASSERT_TRUE(other.GrabKey(XK_F2, 0));
  Recorder own(5), f2, f3;
  SetWindowProcedure(window_b, own.Procedure());
  EXPECT_EQ(hotkeys.Register(window_b, 0, kF2, f2.Procedure()), 0);
  EXPECT_EQ(热键类::NextHotkeyId(), 0);
  EXPECT_TRUE(热键类::HotkeyTable().empty());
  // Result 5 is the tag of own, so the window's procedure was not replaced.
  EXPECT_EQ(DispatchWindowMessage(window_b, 0x0010, 0, 0), 5)
      << "a refused registration hooks nothing";
  EXPECT_EQ(hotkeys.Register(window_a, 0, kF3, f3.Procedure()), 1);

  // Held only with Caps Lock on: still refused, and the variants we had
  // already taken are given back.
  other.UngrabAll();
  // X matches the lock modifiers of a key grab exactly, so one hotkey needs a grab for each lock
  // state. This client blocks just the Caps Lock variant, which makes the registration fail part
  // of the way through.
  ASSERT_TRUE(other.GrabKey(XK_F2, LockMask));
  EXPECT_EQ(hotkeys.Register(window_a, 0, kF2, f2.Procedure()), 0);
  other.UngrabAll();
  // X refuses a grab of a combination that another client holds, so this succeeds only if none of
  // our plain F2 grabs is left.
  test::OtherClient third;
  EXPECT_TRUE(third.GrabKey(XK_F2, 0)) << "a refused registration keeps no grab";
}

TEST_F(Hotkeys, WorksWithNumLockAndCapsLockOnAndWithModifiers) {
  Recorder plain, control_shift;
  ASSERT_EQ(hotkeys.Register(window_a, 0, kF2, plain.Procedure()), 1);
  ASSERT_EQ(hotkeys.Register(window_a, kModifierControl | kModifierShift, 'G',
                             control_shift.Procedure()),
            2);
  Xdotool({"key", "Num_Lock", "Caps_Lock"});
  const unsigned locks = test::ModifierState();
  EXPECT_TRUE(locks & LockMask) << "Caps Lock is on";
  EXPECT_TRUE(locks & Mod2Mask) << "Num Lock is on";

  Xdotool({"key", "F2"});
  ASSERT_TRUE(WaitUntil([&] { return plain.calls.size() == 1; }));
  Xdotool({"key", "ctrl+shift+g"});
  ASSERT_TRUE(WaitUntil([&] { return control_shift.calls.size() == 1; }));
  // 6 is kModifierControl | kModifierShift. The locks are on during this press, yet they do not
  // appear in the value.
  EXPECT_EQ(control_shift.calls[0].lparam, MakeLParam(6, 'G'));
  // The exact combination only: Shift+F2 is not F2.
  Xdotool({"key", "shift+F2", "g"});
  test::Settle(300);
  EXPECT_EQ(plain.calls.size(), 1u);
  EXPECT_EQ(control_shift.calls.size(), 1u);

  // The lock state belongs to the X server and outlasts the test, so it is toggled back for the
  // tests that follow.
  Xdotool({"key", "Num_Lock", "Caps_Lock"});
  EXPECT_EQ(test::ModifierState() & (LockMask | Mod2Mask), 0u);
}

TEST_F(Hotkeys, ReachesUsWhileAnotherClientHasTheFocus) {
  QProcess xterm;
  xterm.start("xterm", {"-geometry", "80x24+300+300", "-name", "hotkeytarget"});
  ASSERT_TRUE(xterm.waitForStarted());
  // Both --sync flags matter: the first waits until the xterm window exists, the second until it
  // has the focus. Without them F2 could be sent while the focus is still elsewhere.
  Xdotool({"search", "--sync", "--classname", "hotkeytarget", "windowfocus", "--sync"});

  Recorder callback;
  ASSERT_EQ(hotkeys.Register(window_a, 0, kF2, callback.Procedure()), 1);
  Xdotool({"key", "F2"});
  // EXPECT rather than ASSERT, so that a failure still goes on to kill xterm.
  EXPECT_TRUE(WaitUntil([&] { return callback.calls.size() == 1; }));
  xterm.kill();
  xterm.waitForFinished();
}

// A hotkey runs inside every nested loop: modal dialog, message box, file
// dialog, pumping wait.
TEST_F(Hotkeys, RunsInsideNestedLoops) {
  struct Loop {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Loop> loops = {
      {"modal dialog", [] { QDialog dialog; dialog.exec(); }},
      {"message box",
       [] { QMessageBox::question(nullptr, "Mode", "Pick a window?", QMessageBox::Yes | QMessageBox::No); }},
      {"save dialog",
       [] {
         QFileDialog dialog(nullptr, "Save", "/tmp", "GIF (*.gif)");
         dialog.setAcceptMode(QFileDialog::AcceptSave);
         dialog.exec();
       }},
      {"pumping wait", [] { PumpingWait(1500000); }},
  };
  int presses = 0;
  bool ran_inside = false;
  // True only while loop.run() is running. The callback copies it to ran_inside, which tells a
  // press handled by the nested loop from one handled after it returned.
  bool inside = false;
  ASSERT_EQ(hotkeys.Register(window_a, 0, kF2,
                             [&](WindowHandle, unsigned, std::uintptr_t, std::intptr_t) {
                               ++presses;
                               ran_inside = inside;
                               // Closing the modal widget ends its exec(), so loop.run() returns.
                               // The pumping wait has no modal widget and ends by itself.
                               if (QWidget* modal = QApplication::activeModalWidget()) {
                                 modal->close();
                               }
                               return std::intptr_t{0};
                             }),
            1);
  for (const Loop& loop : loops) {
    SCOPED_TRACE(loop.name);
    presses = 0;
    ran_inside = false;
    // Started before the loop, so the timer can fire only if the nested loop processes events.
    QTimer::singleShot(300, [] { Xdotool({"key", "F2"}); });
    // Never hang: close whatever is still open after a while.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    // The guard is local to the iteration, so it is destroyed before the next loop starts and
    // cannot close a later dialog.
    guard.start(8000);
    inside = true;
    loop.run();
    inside = false;
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(ran_inside);
  }
}

}  // namespace
}  // namespace ostrel::platform
