#pragma once
// File-system conventions of the platform.
#include <string_view>

namespace ostrel::platform {

// The separator between the parts of a path ('/' on Linux, '\\' on Windows).
extern const char kPathSeparator;

// Every character that ends a folder's name in a path (both '\\' and '/' on
// Windows).
extern const std::string_view kPathSeparators;

}  // namespace ostrel::platform
