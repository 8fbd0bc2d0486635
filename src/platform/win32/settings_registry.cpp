// The program's persisted values on Windows: text (REG_SZ) values of the
// per-user registry key HKEY_CURRENT_USER\Software\Ostrel Gif Maker.
// The key is made on the first write; values are UTF-16 in the registry and
// UTF-8 to the program.
#include <windows.h>

#include <cwchar>
#include <string>

#include "platform/settings.h"
#include "platform/win32/system_handles.h"
#include "platform/win32/text.h"

namespace ostrel::platform {
namespace {

constexpr wchar_t kKeyPath[] = L"Software\\Ostrel Gif Maker";

}  // namespace

std::string ReadSetting(std::string_view name) {
  UniqueRegistryKey key;
  {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return {};
    key.reset(opened);
  }
  const std::wstring value_name = Widen(name);
  // The value can change between asking its size and reading it: ask again
  // until it fits.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD bytes = 0;
    if (RegGetValueW(key.get(), nullptr, value_name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS) {
      return {};
    }
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD read = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const LSTATUS status =
        RegGetValueW(key.get(), nullptr, value_name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &read);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return {};
    // RegGetValueW ends the text with a zero and counts it.
    text.resize(wcsnlen(text.c_str(), read / sizeof(wchar_t)));
    return Narrow(text);
  }
  return {};
}

bool WriteSetting(std::string_view name, std::string_view value) {
  UniqueRegistryKey key;
  {
    HKEY created = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                        &created, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    key.reset(created);
  }
  const std::wstring text = Widen(value);
  // REG_SZ data counts its terminating zero.
  const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(key.get(), Widen(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        bytes) == ERROR_SUCCESS;
}

}  // namespace ostrel::platform
