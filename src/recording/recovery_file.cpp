/*
 * Opens a new locked file in the recovery folder, named after the local time, and hands it over
 * with its path and sync function; an empty result means none could be made.
 */
#include "recording/recovery_file.h"

#include <cstdio>

#include "platform/locked_file.h"
#include "platform/paths.h"

namespace ostrel::recording {

std::string RecoveryFileName(const std::tm& start, int attempt) {
  char name[64];
  std::strftime(name, sizeof(name), "%Y-%m-%d %H-%M-%S", &start);
  std::string text = name;
  if (attempt > 1) text += " (" + std::to_string(attempt) + ")";
  return text + ".gif";
}

gif::StoreFile OpenRecoveryFile() {
  const std::string folder = platform::RecoveryFolder();
  if (folder.empty()) return {};
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  if (local == nullptr) return {};
  // Copied because localtime returns shared storage that a later call may overwrite.
  const std::tm start = *local;
  // Recordings started within the same second share a base name, so a failed creation moves on to
  // " (2)", " (3)" and so on.
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string path = folder + platform::kPathSeparator + RecoveryFileName(start, attempt);
    if (std::FILE* file = platform::OpenLockedFile(path, platform::FileOpening::kCreateNew)) {
      return {file, path, platform::SyncFile};
    }
  }
  return {};
}

}  // namespace ostrel::recording
