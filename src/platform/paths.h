#pragma once
// File-system conventions of the platform.
#include <string>
#include <string_view>

namespace ostrel::platform {

// The separator between the parts of a path ('/' on Linux, '\\' on Windows).
extern const char kPathSeparator;

// Every character that ends a folder's name in a path (both '\\' and '/' on
// Windows).
extern const std::string_view kPathSeparators;

// The per-user folder where recordings are written while they are made, so
// that an end the user did not choose loses nothing; created when missing.
// UTF-8; empty when it cannot be made.
std::string RecoveryFolder();

}  // namespace ostrel::platform
