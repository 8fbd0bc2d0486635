#pragma once
// Long work that must not freeze the windows: it runs off the GUI thread,
// and a progress window shows how far it has got once it takes a while.
#include <functional>
#include <string>

namespace ostrel::platform {

class Form;

struct ProgressWindowDesign {
  std::string caption;  // the window's title
  std::string text;     // the line above the bar
};

// How long work runs before the progress window shows. Shorter work shows
// nothing: a window flashing up and away is worse than a short pause.
inline constexpr int kProgressWindowDelayMs = 250;

// Runs `work` on a thread of its own and returns once it has finished (an
// exception it throws is thrown here). Meanwhile the GUI thread keeps
// painting windows and running timers; once the work has taken longer than
// kProgressWindowDelayMs, a modal window owned by `owner` (may be null)
// shows `percent_done()` (0..100, called on the GUI thread) until the work
// ends. Clicks, keys and global hotkeys that arrive meanwhile wait and are
// handled in order after the work, as they would be had the work run on the
// GUI thread: no handler runs while the work still uses what it might change.
void RunWithProgressWindow(Form* owner, const ProgressWindowDesign& design, const std::function<int()>& percent_done,
                           const std::function<void()>& work);

}  // namespace ostrel::platform
