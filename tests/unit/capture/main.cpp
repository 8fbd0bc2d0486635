// Test entry point: the settings store is pointed at a private configuration
// directory before anything can read the location.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "unit/capture/test_config_dir.h"

namespace {
std::filesystem::path g_config_home;
}

namespace ostrel::testing {
const std::filesystem::path& ConfigHome() { return g_config_home; }
}  // namespace ostrel::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-config-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  g_config_home = pattern;
  setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(g_config_home, ignored);
  return result;
}
