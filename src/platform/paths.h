#pragma once
// File-system conventions of the platform.

namespace ostrel::platform {

// The separator between the parts of a path ('/' on Linux, '\\' on Windows).
extern const char kPathSeparator;

}  // namespace ostrel::platform
