#include "app/taken_hotkeys.h"

namespace ostrel::app {

TakenHotkeys WhichHotkeysTaken(Registration start_key, Registration stop_key) {
  const bool start_taken = start_key == Registration::Refused;
  const bool stop_taken = stop_key == Registration::Refused;
  if (start_taken && stop_taken) return TakenHotkeys::Both;
  if (start_taken) return TakenHotkeys::StartKey;
  if (stop_taken) return TakenHotkeys::StopKey;
  return TakenHotkeys::None;
}

std::string HotkeysTakenText(TakenHotkeys taken) {
  // The main window hides while recording when 录制时隐藏 is ticked: without
  // F3 the user has to bring it back to reach the stop button.
  constexpr const char* kBringBack = "录制时隐藏的主窗口可以从任务栏点开。";
  switch (taken) {
    case TakenHotkeys::None:
      return {};
    case TakenHotkeys::StartKey:
      return "热键 F2 已被其他程序占用，按 F2 不能开始录象。\n请点击“开始录象”按钮开始录象。";
    case TakenHotkeys::StopKey:
      return std::string("热键 F3 已被其他程序占用，按 F3 不能停止录象。\n请点击“停止录象”按钮停止录象，") + kBringBack;
    case TakenHotkeys::Both:
      return std::string(
                 "热键 F2 和 F3 已被其他程序占用，按 F2、F3 不能开始、停止录象。\n"
                 "请点击“开始录象”和“停止录象”按钮，") +
             kBringBack;
  }
  return {};
}

}  // namespace ostrel::app
