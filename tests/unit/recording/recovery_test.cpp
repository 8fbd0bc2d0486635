// What the next start makes of the files a recording leaves behind: a file
// cut anywhere becomes a GIF of the frames that were whole, foreign and
// busy files are left alone, and the user is told about each recording once.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gif/animation.h"
#include "gif_test_support.h"
#include "platform/locked_file.h"
#include "recording/recovered_recordings.h"

namespace ostrel::recording {
namespace {

namespace fs = std::filesystem;
using gif::testing::DecodeGif;
using gif::testing::ReadFile;

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // Truncating matters where a path is used again: a shorter file must not keep the tail of a
  // longer one. The stream closes on return, before the file is opened again.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The seed shifts the five-column pattern and sets blue to seed * 40, so the frames for seeds 0 to
// 4 differ from one another in every pixel and can be told apart.
gif::DecodedImage Stripes(int w, int h, int seed) {
  gif::DecodedImage img{w, h, std::vector<gif::Pixel>(static_cast<std::size_t>(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.pixels[static_cast<std::size_t>(y) * w + x] = gif::MakePixel((x + seed * 7) % 5 * 50, y * 4, seed * 40);
  return img;
}

// A recording's file as the encoder writes it, and where each frame ends in
// it (read off the file's size as the frames reach it).
struct Recording {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> frame_ends;
};

Recording MakeRecording(const fs::path& dir) {
  const fs::path path = dir / "made.gif";
  gif::Animation animation(2);
  animation.Start({12, 8, true, "c"}, {std::fopen(path.string().c_str(), "w+b"), path.string(), {}});
  Recording r;
  for (int i = 0; i < 5; ++i) {
    const gif::DecodedImage img = Stripes(12, 8, i);
    animation.AddFrame(img.pixels, 12, 8, 10, gif::DitherMode::kNone);
    // Without the wait the size could be read before the frame had reached the file, and
    // frame_ends would not mark its end.
    animation.Wait();
    r.frame_ends.push_back(fs::file_size(path));
  }
  animation.FinishFile(gif::FinishWait::kUntilOnDisk);
  r.bytes = ReadFile(path.string());
  animation.Clear();
  // Removed so that a directory later given to RecoverRecordings holds only the files the test
  // puts there.
  fs::remove(path);
  return r;
}

Repair Complete(const fs::path& path) {
  std::FILE* file = platform::OpenLockedFile(path.string(), platform::FileOpening::kExisting);
  EXPECT_NE(file, nullptr);
  // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value, so
  // a failed open has to return here.
  if (file == nullptr) return Repair::kFailed;
  const Repair repair = CompleteRecording(file);
  // Closing flushes the repair and lets go of the file before the caller reads it back.
  std::fclose(file);
  return repair;
}

class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, so the tests of this fixture do not share files; clearing it
    // first removes what an aborted run left.
    dir_ = fs::path(::testing::TempDir()) / ("recovery-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(RecoveryTest, AFileCutAnywhereKeepsItsWholeFrames) {
  const Recording rec = MakeRecording(dir_);
  ASSERT_EQ(rec.frame_ends.size(), 5u);
  const gif::testing::DecodedGif whole = DecodeGif(rec.bytes);
  ASSERT_TRUE(whole.ok);
  const fs::path path = dir_ / "cut.gif";
  // Every length from nothing to the whole file without its trailer: cuts
  // inside the header, inside blocks and at every block boundary.
  for (std::size_t cut = 0; cut < rec.bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const std::vector<std::uint8_t> torn(rec.bytes.begin(), rec.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    WriteFile(path, torn);
    // An end equal to the cut counts as whole: a cut at frame_ends[0] keeps one frame, a cut one
    // byte earlier keeps none.
    std::size_t frames = 0;
    while (frames < rec.frame_ends.size() && rec.frame_ends[frames] <= cut) ++frames;
    const Repair repair = Complete(path);
    if (frames == 0) {
      ASSERT_EQ(repair, Repair::kNoFrame);
      ASSERT_EQ(ReadFile(path.string()), torn);
      continue;
    }
    ASSERT_EQ(repair, Repair::kCompleted);
    const gif::testing::DecodedGif gif = DecodeGif(ReadFile(path.string()));
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), frames);
    // Comparing with the frame of the same number in the uncut file shows that the last one kept
    // is complete, not merely present.
    ASSERT_EQ(gif.frames.back().pixels, whole.frames[frames - 1].pixels);
    EXPECT_EQ(gif.comments, whole.comments);
  }
}

TEST_F(RecoveryTest, WholeAndForeignFilesAreLeftAsTheyAre) {
  const Recording rec = MakeRecording(dir_);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    Repair repair;
  };
  std::vector<std::uint8_t> garbage(3000);
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 131 + 7);
  // Forty bytes keep the real signature but, as the expected kNoFrame requires, no whole frame.
  std::vector<std::uint8_t> header_then_garbage(rec.bytes.begin(), rec.bytes.begin() + 40);
  header_then_garbage.insert(header_then_garbage.end(), garbage.begin(), garbage.end());
  const std::vector<Case> cases = {
      {"whole", rec.bytes, Repair::kWhole},
      {"garbage", garbage, Repair::kNoFrame},
      {"empty", {}, Repair::kNoFrame},
      {"header then garbage", header_then_garbage, Repair::kNoFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / "file.gif";
    WriteFile(path, c.bytes);
    EXPECT_EQ(Complete(path), c.repair);
    // The bytes are compared as well as the result: a whole file must not gain a second trailer,
    // nor a file without frames its first.
    EXPECT_EQ(ReadFile(path.string()), c.bytes);
  }
}

TEST_F(RecoveryTest, StartUpCompletesAndNamesEachRecordingOnceAndLeavesTheRestAlone) {
  const Recording rec = MakeRecording(dir_);
  // Three whole frames and five bytes of what follows, hence the 3 frames expected after the
  // repair.
  const std::vector<std::uint8_t> torn(rec.bytes.begin(), rec.bytes.begin() + static_cast<std::ptrdiff_t>(rec.frame_ends[2] + 5));
  const std::vector<std::uint8_t> garbage(100, 0x2C);
  WriteFile(dir_ / "2026-01-01 10-00-00.gif", torn);
  WriteFile(dir_ / "2026-01-01 11-00-00.gif", rec.bytes);
  WriteFile(dir_ / "garbage.gif", garbage);
  WriteFile(dir_ / "empty.gif", {});
  // The same bytes as the torn recording, so only the file's name can keep it from being
  // completed.
  WriteFile(dir_ / "notes.txt", torn);
  // Another instance still writing its recording.
  std::FILE* busy = platform::OpenLockedFile((dir_ / "2026-01-01 12-00-00.gif").string(), platform::FileOpening::kCreateNew);
  ASSERT_NE(busy, nullptr);
  ASSERT_EQ(std::fwrite(torn.data(), 1, torn.size(), busy), torn.size());
  // Bytes still in the stream's buffer would be missing from the file, both for the recovery and
  // for the comparison below.
  std::fflush(busy);

  const std::vector<std::string> told = RecoverRecordings(dir_.string());
  // The order counts here, although a directory listing promises none.
  EXPECT_EQ(told, (std::vector<std::string>{(dir_ / "2026-01-01 10-00-00.gif").string(),
                                            (dir_ / "2026-01-01 11-00-00.gif").string()}));
  EXPECT_EQ(DecodeGif(ReadFile((dir_ / "2026-01-01 10-00-00.gif").string())).frames.size(), 3u);
  EXPECT_EQ(ReadFile((dir_ / "2026-01-01 11-00-00.gif").string()), rec.bytes);
  EXPECT_EQ(ReadFile((dir_ / "2026-01-01 12-00-00.gif").string()), torn) << "a busy file was touched";
  EXPECT_EQ(ReadFile((dir_ / "garbage.gif").string()), garbage);
  EXPECT_EQ(ReadFile((dir_ / "notes.txt").string()), torn);
  EXPECT_FALSE(fs::exists(dir_ / "empty.gif"));
  for (const std::string& path : told) EXPECT_NE(RecoveredRecordingsText(told).find(path), std::string::npos);

  // Told once; the other instance's recording once it has let go of it.
  std::fclose(busy);
  // Both earlier recordings are whole GIFs by now and are still not named again, so being whole or
  // torn cannot be what decides whether a recording is told.
  EXPECT_EQ(RecoverRecordings(dir_.string()), std::vector<std::string>{(dir_ / "2026-01-01 12-00-00.gif").string()});
  EXPECT_TRUE(RecoverRecordings(dir_.string()).empty());
}

}  // namespace
}  // namespace ostrel::recording
