#pragma once
// Runs the event loop until a condition holds. The bound is generous: it
// only stops a broken test from hanging, it is not a timing requirement
// (a loaded machine with sanitizers can be slow to map a first window).
#include <QElapsedTimer>
#include <QTest>

namespace ostrel::test {

template <typename Done>
bool PumpUntil(Done done, int limit_ms = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limit_ms) QTest::qWait(10);
  return done();
}

}  // namespace ostrel::test
