#include "platform/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ostrel::platform {

std::FILE* OpenLockedFile(const std::string& path, FileOpening how) {
  const int flags = O_RDWR | O_CLOEXEC | (how == FileOpening::kCreateNew ? O_CREAT | O_EXCL : 0);
  const int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) return nullptr;
  // An advisory lock on the open file: it goes with the last descriptor,
  // also when the process is killed, so a dead instance never blocks a file.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "r+b");
  if (file == nullptr) close(fd);
  return file;
}

bool SyncFile(std::FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

bool TruncateFile(std::FILE* file, std::uint64_t size) {
  return std::fflush(file) == 0 && ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
}

}  // namespace ostrel::platform
