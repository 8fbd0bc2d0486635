/*
 * Reduces the arguments to one action and builds the texts for the two printing options. It prints
 * nothing and needs no display, so main can answer both options before the toolkit starts.
 */
#include "app/command_line.h"

#include <cstring>

namespace ostrel::app {

CommandLineAction ReadCommandLine(int argc, const char* const* argv) {
  // Starts past the program's name and stops at the first match: `--version --help` gives
  // ShowVersion.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return CommandLineAction::ShowHelp;
    if (std::strcmp(argv[i], "--version") == 0) return CommandLineAction::ShowVersion;
  }
  return CommandLineAction::RunGui;
}

std::string HelpText() {
  return "用法：ostrel-gif-maker [--help | --version]\n"
         "录制屏幕上的一个矩形区域，保存为 GIF 动画；也可以截图。\n"
         "不带参数启动图形界面。F2 开始录象，F3 停止录象并保存（其他程序在前台时也有效）。\n"
         "\n"
         "  -h, --help     显示本说明后退出\n"
         "      --version  显示程序和 Qt 的版本后退出\n"
         "\n"
         "需要 X11 显示；Wayland 会话中经 XWayland 运行。没有显示时可用：\n"
         "  xvfb-run -s '-screen 0 1920x1080x24' ostrel-gif-maker\n";
}

std::string VersionText(std::string_view toolkit_version) {
  return "ostrel-gif-maker " OSTREL_VERSION "\n" + std::string(toolkit_version) + "\n";
}

}  // namespace ostrel::app
