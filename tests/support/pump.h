#pragma once
// Runs the event loop until a condition holds. The bound is generous: it
// only stops a broken test from hanging, it is not a timing requirement
// (a loaded machine with sanitizers can be slow to map a first window).
#include <QTest>

namespace ostrel::test {

template <typename Done>
bool PumpUntil(Done done, int limit_ms = 20000) {
  return QTest::qWaitFor(done, limit_ms);
}

}  // namespace ostrel::test
