// The recovery reader's fuzz corpus, replayed in every test run (under the
// sanitizers in CI): hand-made torn and broken files, and crashes found.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "gif_test_support.h"
#include "recovery_scan_check.h"

namespace ostrel::gif {
namespace {

TEST(RecoveryCorpus, EveryFileKeepsTheReadersPromises) {
  struct Facts {
    std::uint64_t images;
    bool has_trailer;
  };
  const std::map<std::string, Facts> known = {
      {"whole.gif", {2, true}},
      {"torn-inside-image.gif", {1, false}},
      {"torn-after-control.gif", {1, false}},
      {"header-only.gif", {0, false}},
      {"garbage-after-image.gif", {1, false}},
      {"bad-code-size.gif", {1, false}},
  };
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(OSTREL_RECOVERY_CORPUS)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = testing::ReadFile(entry.path().string());
    EXPECT_TRUE(testing::ScanKeepsItsPromises(bytes));
    if (const auto it = known.find(name); it != known.end()) {
      const GifScan scan = ScanGif(bytes);
      EXPECT_EQ(scan.images, it->second.images);
      EXPECT_EQ(scan.has_trailer, it->second.has_trailer);
    }
    ++files;
  }
  EXPECT_GE(files, static_cast<int>(known.size()));
}

}  // namespace
}  // namespace ostrel::gif
