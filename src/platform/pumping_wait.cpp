#include "platform/pumping_wait.h"

#include <cmath>
#include <cstdint>

namespace ostrel::platform {

void PumpingWait(int microseconds) {
  // The due time in 100-ns units, negative meaning "relative to now"; zero or
  // positive is a moment already past.
  const std::int64_t due_100ns = std::llround(static_cast<double>(microseconds) * -10.0);
  if (due_100ns >= 0) return;
  ProcessEventsFor(std::chrono::nanoseconds(-due_100ns * 100));
}

}  // namespace ostrel::platform
