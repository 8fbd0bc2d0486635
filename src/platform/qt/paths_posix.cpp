/*
 * Builds the per-user "recovered" folder and creates it when needed; an empty string means there
 * is none to use.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace ostrel::platform {

const char kPathSeparator = '/';

std::string RecoveryFolder() {
  // The XDG base directories: $XDG_DATA_HOME when it is an absolute path,
  // else ~/.local/share.
  std::filesystem::path base;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') {
    base = data_home;
  } else {
    const char* home = std::getenv("HOME");
    // A relative HOME would put the folder under the current directory, so it counts as unset.
    if (home == nullptr || home[0] != '/') return {};
    base = std::filesystem::path(home) / ".local" / "share";
  }
  const std::filesystem::path folder = base / "Ostrel Gif Maker" / "recovered";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // An existing folder is no error for create_directories.
  if (ec || !std::filesystem::is_directory(folder, ec)) return {};
  return folder.string();
}

}  // namespace ostrel::platform
