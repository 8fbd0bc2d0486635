#pragma once
// What the command line asks for. Only --help and --version are ours; any
// other argument goes on to the toolkit, as it always has.
#include <string>
#include <string_view>

namespace ostrel::app {

enum class CommandLineAction { RunGui, ShowHelp, ShowVersion };

// The first of --help (-h) or --version found decides; none of them: the GUI.
CommandLineAction ReadCommandLine(int argc, const char* const* argv);

std::string HelpText();
// The program's version and the toolkit's, one per line.
std::string VersionText(std::string_view toolkit_version);

}  // namespace ostrel::app
