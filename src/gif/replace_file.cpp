/*
 * Fills a randomly named temporary file through a callback and touches the target only in the
 * final rename. The errno of each step is saved straight after it, since later calls may change
 * it.
 */
#include "gif/replace_file.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace ostrel::gif {

namespace {

std::string ErrnoText(int err) { return err != 0 ? std::string(std::strerror(err)) : std::string("unknown error"); }

}  // namespace

std::string ReplaceFile(const std::string& path, const std::function<bool(std::FILE*)>& write) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  std::mt19937_64 rng(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                      reinterpret_cast<std::uintptr_t>(&path));
  std::string temp;
  std::FILE* file = nullptr;
  int open_error = 0;
  for (int attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), ".%016llx.tmp", static_cast<unsigned long long>(rng()));
    temp = target.string() + suffix;
    errno = 0;
    file = std::fopen(temp.c_str(), "wbx");  // exclusive: never reuses an existing file
    open_error = errno;
    // Only a taken name is worth another try; a missing directory, say, would fail under every
    // name.
    if (file == nullptr && open_error != EEXIST) break;
  }
  if (file == nullptr) return "cannot create a temporary file beside " + path + ": " + ErrnoText(open_error);

  errno = 0;
  bool written = write(file);
  int write_error = errno;
  // Buffered bytes may meet a full disk only here or in fclose, so either can undo a reported
  // success.
  if (std::fflush(file) != 0) {
    written = false;
    write_error = errno;
  }
  // fclose comes first in the test, so the file is closed even after a failed write.
  if (std::fclose(file) != 0 && written) {
    written = false;
    write_error = errno;
  }
  std::error_code ec;
  if (!written) {
    fs::remove(temp, ec);
    return "cannot write " + path + ": " + ErrnoText(write_error);
  }
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return "cannot replace " + path + ": " + ec.message();
  }
  return {};
}

}  // namespace ostrel::gif
