// Recordings outgrow 2 GiB (and 4 GiB): positions past them must be reached
// on every target, Windows included, where `long` has 32 bits.
#include "gif/file_offset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace ostrel::gif {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

TEST(FileOffset, WritesAndReadsBackPastFourGiB) {
  // Writing far out makes a sparse file: nothing close to 4 GiB hits the disk.
  std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
  ASSERT_NE(file, nullptr);
  const std::uint64_t offsets[] = {(std::uint64_t{1} << 31) + 7, (std::uint64_t{1} << 32) + 12345};
  for (const std::uint64_t offset : offsets) {
    ASSERT_TRUE(SeekFile(file.get(), offset)) << offset;
    ASSERT_EQ(std::fputc(static_cast<int>(offset % 251), file.get()), static_cast<int>(offset % 251));
  }
  ASSERT_EQ(std::fflush(file.get()), 0);
  ASSERT_TRUE(SeekFile(file.get(), 0));
  EXPECT_EQ(std::fgetc(file.get()), 0);  // the hole reads as zeros
  for (const std::uint64_t offset : offsets) {
    ASSERT_TRUE(SeekFile(file.get(), offset)) << offset;
    EXPECT_EQ(std::fgetc(file.get()), static_cast<int>(offset % 251)) << offset;
  }
}

}  // namespace
}  // namespace ostrel::gif
