// Writing a whole file so that a failure never leaves a partial one behind.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace ostrel::gif {

// Creates a temporary file beside `path` (a fresh name, never an existing
// file), lets `write` fill it, and renames it over `path` once it is
// complete. `write` returns false on a write error (errno says why). On any
// failure the temporary file is removed and `path` is left as it was.
// Returns why it failed; empty on success.
std::string ReplaceFile(const std::string& path, const std::function<bool(std::FILE*)>& write);

}  // namespace ostrel::gif
