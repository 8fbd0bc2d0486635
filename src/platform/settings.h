#pragma once
// The program's small persisted values (per user).
#include <string>
#include <string_view>

namespace ostrel::platform {

// Empty text when the value has never been written.
std::string ReadSetting(std::string_view name);
// False when the store could not be written.
bool WriteSetting(std::string_view name, std::string_view value);

}  // namespace ostrel::platform
