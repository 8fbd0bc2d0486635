#include "platform/emergency_end.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ostrel::platform {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

std::mutex finish_mutex;
std::function<void()> finish_work;  // guarded by finish_mutex
int signal_pipe[2] = {-1, -1};
// Not a static owner: an exit through exit(1) must not tear it down while the
// toolkit still stands.
QSocketNotifier* signal_notifier = nullptr;

// Runs the finishing work at most once, whoever asks first.
void FinishOnce() {
  std::function<void()> work;
  {
    std::lock_guard lock(finish_mutex);
    work.swap(finish_work);
  }
  if (work) work();
}

// Nothing but a write is safe inside a signal handler: the event loop picks
// the signal up from the pipe and does the work.
void OnEndSignal(int signal_number) {
  const int saved_errno = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] const ssize_t written = write(signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

void EndAfterSignal() {
  unsigned char byte = 0;
  while (read(signal_pipe[0], &byte, 1) > 0) {
  }
  FinishOnce();
  std::fflush(nullptr);
  // The toolkit's windows and threads are left as they are: tearing them
  // down could only fail, and the kernel frees all of it.
  std::_Exit(0);
}

// The toolkit ends the process with exit(1) when the X connection breaks
// (both its event reader and Xlib's I/O error handler do): the finishing
// work runs among the exit handlers, while everything still stands.
void FinishAtExit() { FinishOnce(); }

}  // namespace

EmergencyEnd::EmergencyEnd(std::function<void()> finish) {
  {
    std::lock_guard lock(finish_mutex);
    finish_work = std::move(finish);
  }
  static const bool exit_handler_registered = std::atexit(FinishAtExit) == 0;
  (void)exit_handler_registered;
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  signal_notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read);
  QObject::connect(signal_notifier, &QSocketNotifier::activated, [] { EndAfterSignal(); });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int s : kEndSignals) sigaction(s, &action, nullptr);
}

EmergencyEnd::~EmergencyEnd() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int s : kEndSignals) sigaction(s, &action, nullptr);
  delete signal_notifier;
  signal_notifier = nullptr;
  for (int& fd : signal_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  std::lock_guard lock(finish_mutex);
  finish_work = nullptr;
}

}  // namespace ostrel::platform
