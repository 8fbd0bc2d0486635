// The pumping wait on Qt: a nested event loop ended by a precise timer.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <thread>

#include "platform/pumping_wait.h"

namespace ostrel::platform {

void ProcessEventsFor(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return;
  if (QCoreApplication::instance() == nullptr) {
    // No event loop to run: still keep the caller's timing.
    std::this_thread::sleep_for(duration);
    return;
  }
  // Qt timers count whole milliseconds; round up so the wait is never short.
  const auto interval = std::chrono::ceil<std::chrono::milliseconds>(duration);
  QEventLoop loop;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(interval);
  // Ends when the timer fires (or when the application is told to quit).
  loop.exec(QEventLoop::AllEvents);
}

}  // namespace ostrel::platform
