#include "platform/emergency_end.h"

#include <cstdlib>
#include <mutex>

namespace ostrel::platform {
namespace {

std::mutex finish_mutex;
std::function<void()> finish_work;  // guarded by finish_mutex

void FinishOnce() {
  std::function<void()> work;
  {
    std::lock_guard lock(finish_mutex);
    work.swap(finish_work);
  }
  if (work) work();
}

}  // namespace

// A program ended through exit() finishes its work among the exit handlers.
// The end of the Windows session arrives as a window message (WM_ENDSESSION)
// to the main window's procedure, not here.
EmergencyEnd::EmergencyEnd(std::function<void()> finish) {
  {
    std::lock_guard lock(finish_mutex);
    finish_work = std::move(finish);
  }
  static const bool exit_handler_registered = std::atexit(FinishOnce) == 0;
  (void)exit_handler_registered;
}

EmergencyEnd::~EmergencyEnd() {
  std::lock_guard lock(finish_mutex);
  finish_work = nullptr;
}

}  // namespace ostrel::platform
