#pragma once
// File-system conventions of the platform.
#include <string>

namespace ostrel::platform {

// The separator between the parts of a path ('/' on Linux, '\\' on Windows).
extern const char kPathSeparator;

// The per-user folder where recordings are written while they are made, so
// that an end the user did not choose loses nothing; created when missing.
// UTF-8; empty when it cannot be made.
std::string RecoveryFolder();

}  // namespace ostrel::platform
