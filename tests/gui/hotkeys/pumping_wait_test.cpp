// The pumping wait keeps events flowing and returns when its time is up.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/pumping_wait.h"
#include "support.h"

namespace ostrel::platform {
namespace {

// The ticker and the click both arrive through the event loop, so the counters can only rise if
// the wait under test dispatches events. Both are set up before the clock starts.
TEST(PumpingWait, TimerTicksAndClicksRunDuringTheWait) {
  QPushButton button("Click");
  button.setGeometry(200, 200, 120, 40);
  test::ShowAndWait(button);
  int clicks = 0;
  int ticks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(100);
  // Screen point (260, 220) is the middle of the button: 200 + 120/2 and 200 + 40/2. Firing at 150
  // ms puts the click well inside the 500 ms wait.
  QTimer::singleShot(150, [] { test::Xdotool({"mousemove", "260", "220", "click", "1"}); });

  QElapsedTimer elapsed;
  elapsed.start();
  PumpingWait(500000);
  const qint64 waited_ms = elapsed.elapsed();
  ticker.stop();

  std::printf("PumpingWait(500000) took %lld ms, %d ticks ran inside\n",
              static_cast<long long>(waited_ms), ticks);
  EXPECT_EQ(clicks, 1);
  // A 100 ms ticker could fire about five times in 500 ms; two are enough, because xdotool blocks
  // this thread while it runs.
  EXPECT_GE(ticks, 2);
  EXPECT_GE(waited_ms, 500);
  EXPECT_LT(waited_ms, 5000);
}

TEST(PumpingWait, ZeroOrNegativeReturnsWithoutProcessingEvents) {
  // The last value is the smallest int, spelled as a subtraction because 2147483648 does not fit
  // an int.
  for (const int microseconds : {0, -5, -2147483647 - 1}) {
    SCOPED_TRACE(microseconds);
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    QElapsedTimer elapsed;
    elapsed.start();
    PumpingWait(microseconds);
    EXPECT_FALSE(ran) << "no event may be processed";
    EXPECT_LT(elapsed.elapsed(), 1000);
    // Running the queued call now proves it was really pending, and empties the queue before
    // `ran`, which it captures by reference, goes out of scope.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
  }
}

}  // namespace
}  // namespace ostrel::platform
