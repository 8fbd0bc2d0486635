#pragma once
#include <filesystem>

namespace ostrel::testing {
// The private $XDG_CONFIG_HOME this test program runs with.
const std::filesystem::path& ConfigHome();
}  // namespace ostrel::testing
