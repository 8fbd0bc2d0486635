#pragma once
// F2 and F3 are grabbed for the whole desktop at start-up; another program
// can hold either already. The user is told once which key will not work
// and what to use instead, rather than pressing a key that does nothing.
#include <string>

namespace ostrel::app {

enum class TakenHotkeys { None, StartKey, StopKey, Both };

enum class Registration { Registered, Refused };

TakenHotkeys WhichHotkeysTaken(Registration start_key, Registration stop_key);

inline constexpr const char* kHotkeysTakenTitle = "热键不可用";

// The message for the keys taken; empty for None.
std::string HotkeysTakenText(TakenHotkeys taken);

}  // namespace ostrel::app
