#pragma once
// Ends the program did not choose itself: the session asking it to stop, the
// display going away. While an EmergencyEnd lives, such an end runs its
// `finish` first (on the GUI thread when it can), so that work in progress
// is put in order:
// - asked to stop (SIGTERM, SIGHUP, SIGINT on Linux; the end of the
//   session, WM_ENDSESSION, on Windows): `finish` runs from the event loop,
//   then the process exits with status 0;
// - the display connection breaks: `finish` runs before the toolkit ends the
//   process, which exits with status 1.
// Only one may live at a time.
#include <functional>

namespace ostrel::platform {

class EmergencyEnd {
 public:
  explicit EmergencyEnd(std::function<void()> finish);
  ~EmergencyEnd();
  EmergencyEnd(const EmergencyEnd&) = delete;
  EmergencyEnd& operator=(const EmergencyEnd&) = delete;
};

}  // namespace ostrel::platform
