// Work run with a progress window: off the GUI thread, a window only when it
// takes a while, windows and timers alive meanwhile, and user input (clicks,
// hotkeys) held until the work is done.
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/hotkeys.h"
#include "platform/key_grab.h"
#include "platform/progress_window.h"
#include "support.h"

namespace ostrel::platform {
namespace {

// VisibleProgressWindow finds the window by this title, so each test must pass it as the caption.
constexpr const char* kCaption = "进度测试";

QWidget* VisibleProgressWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowTitle() == QString::fromUtf8(kCaption)) return w;
  }
  return nullptr;
}

// Blocks the calling thread without processing events, so it is used only inside the work, never
// on the GUI thread.
void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(ProgressWindow, ShortWorkRunsOffTheGuiThreadAndShowsNoWindow) {
  const std::thread::id gui = std::this_thread::get_id();
  std::thread::id ran_on;
  bool window_seen = false;
  QTimer watch;
  // The |= keeps a single sighting, so a window that appears briefly and is gone by the end still
  // fails the test.
  QObject::connect(&watch, &QTimer::timeout, [&] { window_seen |= VisibleProgressWindow() != nullptr; });
  watch.start(10);
  RunWithProgressWindow(nullptr, {kCaption, "short"}, [] { return 0; }, [&] {
    // A plain variable is enough here because it is read only after RunWithProgressWindow has
    // returned, when the work is done.
    ran_on = std::this_thread::get_id();
    SleepMs(50);
  });
  EXPECT_NE(ran_on, gui);
  // A default id means the work never ran, which the comparison with the GUI thread alone would
  // let pass.
  EXPECT_NE(ran_on, std::thread::id());
  EXPECT_FALSE(window_seen);
}

TEST(ProgressWindow, LongWorkShowsItsPercentWhileTimersRunAndTheWindowGoesAfter) {
  // Atomic because the work writes it on its own thread while the percent callback reads it.
  std::atomic<int> percent{0};
  int ticks = 0;
  // Starts below every percentage, so a window that was never seen cannot be mistaken for one
  // showing 0.
  int highest_shown = -1;
  bool shown_modal = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    ++ticks;
    if (QWidget* w = VisibleProgressWindow()) {
      shown_modal = w->isModal();
      if (auto* bar = w->findChild<QProgressBar*>()) highest_shown = std::max(highest_shown, bar->value());
    }
  });
  watch.start(20);
  RunWithProgressWindow(nullptr, {kCaption, "long"}, [&] { return percent.load(); }, [&] {
    for (int i = 1; i <= 10; ++i) {
      SleepMs(120);
      percent = i * 10;
    }
    SleepMs(300);  // the window shows 100 before it goes
  });
  std::printf("%d timer ticks ran during 1.5 s of work; highest percent shown %d\n", ticks, highest_shown);
  // Ten steps of 120 ms plus 300 ms make 1.5 s, room for about 75 ticks of 20 ms. The low bound
  // tolerates a slow machine but still fails if the GUI thread is blocked.
  EXPECT_GE(ticks, 20);
  EXPECT_TRUE(shown_modal);
  EXPECT_EQ(highest_shown, 100);
  EXPECT_EQ(VisibleProgressWindow(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the window still holds the application modal";
}

TEST(ProgressWindow, ClicksAndHotkeysWaitUntilTheWorkIsDone) {
  QPushButton button("Click");
  // The click below goes to the centre of this rectangle: 1200 + 120 / 2 = 1260 and 200 + 40 / 2 =
  // 220. Change them together.
  button.setGeometry(1200, 200, 120, 40);
  test::ShowAndWait(button);
  // Both counters are atomic because the GUI thread increments them and the work reads them from
  // its own thread.
  std::atomic<int> clicks{0};
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  std::atomic<int> hotkeys_seen{0};
  热键类 hotkeys;
  ASSERT_EQ(hotkeys.Register(button.winId(), 0, kVirtualKeyF2,
                             [&](WindowHandle, unsigned, std::uintptr_t, std::intptr_t) -> std::intptr_t {
                               ++hotkeys_seen;
                               return 0;
                             }),
            1);
  // The presses come while the window is up, half-way through the work.
  QTimer::singleShot(500, [] { test::Xdotool({"mousemove", "1260", "220", "click", "1", "key", "F2"}); });
  int clicks_when_done = -1;
  int hotkeys_when_done = -1;
  RunWithProgressWindow(nullptr, {kCaption, "input"}, [] { return 50; }, [&] {
    SleepMs(1200);
    // Sampled as the last step of the work, about 700 ms after the presses were due, so input that
    // was not held would already be counted.
    clicks_when_done = clicks;
    hotkeys_when_done = hotkeys_seen;
  });
  EXPECT_EQ(clicks_when_done, 0);
  EXPECT_EQ(hotkeys_when_done, 0);
  // Exactly one of each is required: the input must be delayed, neither dropped nor delivered
  // twice.
  EXPECT_TRUE(test::WaitUntil([&] { return clicks == 1 && hotkeys_seen == 1; }, 5000))
      << clicks << " clicks, " << hotkeys_seen << " hotkeys after the work";
  hotkeys.UnregisterAll();
}

TEST(ProgressWindow, AnExceptionOfTheWorkIsThrownToTheCaller) {
  // The work throws on another thread, so the exception has to be carried across to the calling
  // one, with its type kept, for the caller to catch it.
  EXPECT_THROW(RunWithProgressWindow(nullptr, {kCaption, "throws"}, [] { return 0; },
                                     [] { throw std::runtime_error("disk gone"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace ostrel::platform
