// The recovery folder and the locked files of the recordings, for Windows.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/locked_file.h"
#include "platform/paths.h"
#include "platform/win32/text.h"

namespace ostrel::platform {

std::string RecoveryFolder() {
  PWSTR local_app_data = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local_app_data))) {
    CoTaskMemFree(local_app_data);
    return {};
  }
  std::wstring folder = std::wstring(local_app_data) + L"\\Ostrel Gif Maker\\recovered";
  CoTaskMemFree(local_app_data);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) return {};
  return Narrow(folder);
}

std::FILE* OpenLockedFile(const std::string& path, FileOpening how) {
  // No other process may write it or open it for writing while this one
  // holds it; the lock goes with the handle, also when the process is
  // killed. Removing it stays allowed, so a saved recording's file can go
  // while its data is still read.
  const HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, how == FileOpening::kCreateNew ? CREATE_NEW : OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "r+b");
  if (file == nullptr) _close(fd);
  return file;
}

bool SyncFile(std::FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

bool TruncateFile(std::FILE* file, std::uint64_t size) {
  return std::fflush(file) == 0 && _chsize_s(_fileno(file), static_cast<__int64>(size)) == 0;
}

}  // namespace ostrel::platform
