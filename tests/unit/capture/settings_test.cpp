#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/settings.h"
#include "unit/capture/test_config_dir.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;

fs::path StoreDir() { return testing::ConfigHome() / "Ostrel Gif Maker"; }

TEST(Settings, WrittenValuesReadBackAndLiveInTheUsersConfigDir) {
  EXPECT_EQ(ReadSetting("NeverWritten"), "");

  const std::string path = "/home/me/录象 files/";
  ASSERT_TRUE(WriteSetting("SavePath", path));
  EXPECT_EQ(ReadSetting("SavePath"), path);
  ASSERT_TRUE(WriteSetting("SavePath", "/tmp/"));
  EXPECT_EQ(ReadSetting("SavePath"), "/tmp/");

  std::ifstream ini(StoreDir() / "Ostrel Gif Maker.ini");
  ASSERT_TRUE(ini) << "no store file in " << StoreDir();
  std::stringstream text;
  text << ini.rdbuf();
  EXPECT_NE(text.str().find("SavePath=/tmp/"), std::string::npos) << text.str();
}

// A regular file where the store's directory should be: the store cannot be
// written whatever the user's permissions (tests may run as root).
TEST(Settings, WriteReportsAStoreThatCannotBeWritten) {
  ASSERT_TRUE(WriteSetting("SavePath", "/before/"));
  const fs::path moved = testing::ConfigHome() / "moved-away";
  fs::rename(StoreDir(), moved);
  std::ofstream(StoreDir()) << "not a directory";

  EXPECT_FALSE(WriteSetting("SavePath", "/after/"));

  fs::remove(StoreDir());
  fs::rename(moved, StoreDir());
}

}  // namespace
}  // namespace ostrel::platform
