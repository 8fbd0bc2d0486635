/*
 * Finishes GIF files left in the recovery folder and tracks by name which ones were reported. The
 * folder is listed, names on the told list are skipped, and the rest are opened under a lock and
 * scanned; where the trailer is missing, the file is cut after its last whole part and closed with
 * one. Names reported now are written to the list before the message box opens, so a later start
 * skips them.
 */
#include "recording/recovered_recordings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "gif/file_offset.h"
#include "gif/gif_scan.h"
#include "platform/dialogs.h"
#include "platform/locked_file.h"
#include "platform/paths.h"

namespace ostrel::recording {
namespace {

constexpr const char* kRecoveredTitle = "录象已恢复";
// The names of the recordings the user has been told about, one a line.
constexpr const char* kToldList = ".told";

std::filesystem::path FromUtf8(const std::string& text) {
  // Going through u8string makes the text read as UTF-8 whatever the system's narrow encoding is.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string ToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::set<std::string> ReadToldList(const std::filesystem::path& list) {
  std::set<std::string> names;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) names.insert(line);
  }
  return names;
}

}  // namespace

Repair CompleteRecording(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_SET) != 0) return Repair::kFailed;
  bool read_error = false;
  const gif::GifScan scan = gif::ScanGif([&](std::uint8_t* out, std::size_t size) {
    const std::size_t n = std::fread(out, 1, size, file);
    // A short read alone is normal at the end of a file; only a stream error must stop the repair,
    // or data beyond it would be cut off as torn.
    if (n < size && std::ferror(file)) read_error = true;
    return n;
  });
  if (read_error) return Repair::kFailed;
  if (!scan.is_gif || scan.images == 0) return Repair::kNoFrame;
  if (scan.has_trailer) return Repair::kWhole;
  const std::uint8_t trailer = 0x3B;
  // C also requires a seek between reading and writing the same stream. With whole_length 1000 the
  // trailer lands at offset 1000 and the file is cut to 1001 bytes.
  if (!gif::SeekFile(file, scan.whole_length) ||
      std::fwrite(&trailer, 1, 1, file) != 1 || !platform::TruncateFile(file, scan.whole_length + 1) ||
      !platform::SyncFile(file)) {
    return Repair::kFailed;
  }
  return Repair::kCompleted;
}

std::vector<std::string> RecoverRecordings(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> news;
  if (folder.empty()) return news;
  const fs::path dir = FromUtf8(folder);
  const fs::path told_list = dir / kToldList;
  std::set<std::string> told = ReadToldList(told_list);
  std::vector<fs::path> candidates;
  std::error_code ec;
  // A missing folder sets ec, so the loop body never runs and nothing is reported.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_error;
    if (it->path().extension() == ".gif" && it->is_regular_file(type_error)) candidates.push_back(it->path());
  }
  std::sort(candidates.begin(), candidates.end());
  std::vector<std::string> newly_told;
  std::set<std::string> still_there;
  for (const fs::path& path : candidates) {
    const std::string name = ToUtf8(path.filename());
    if (told.count(name) != 0) {
      still_there.insert(name);
      continue;
    }
    // Held by a running instance (its recording in progress): not ours.
    std::FILE* file = platform::OpenLockedFile(ToUtf8(path), platform::FileOpening::kExisting);
    if (file == nullptr) continue;
    std::error_code size_error;
    // Looked at only after the file is opened under its lock, because a running instance's new
    // recording may still be empty too.
    if (fs::file_size(path, size_error) == 0 && !size_error) {
      // Made for a recording that never got a frame.
      std::fclose(file);
      fs::remove(path, size_error);
      continue;
    }
    const Repair repair = CompleteRecording(file);
    std::fclose(file);
    // Files without a frame or with a failed repair are not noted, so the next start tries them
    // again.
    if (repair == Repair::kWhole || repair == Repair::kCompleted) {
      news.push_back(ToUtf8(path));
      newly_told.push_back(name);
    }
  }
  // still_there holds only names from told so far, so a smaller size means some file has gone;
  // with no change the list is not rewritten.
  if (!newly_told.empty() || still_there.size() != told.size()) {
    // Names of files that have gone are forgotten.
    still_there.insert(newly_told.begin(), newly_told.end());
    std::ofstream out(told_list, std::ios::trunc);
    for (const std::string& name : still_there) out << name << '\n';
  }
  return news;
}

std::string RecoveredRecordingsText(const std::vector<std::string>& paths) {
  std::string text = paths.size() == 1 ? "上次有一段录象没有保存，已经恢复为 GIF 图片：\n\n"
                                       : "上次有 " + std::to_string(paths.size()) + " 段录象没有保存，已经恢复为 GIF 图片：\n\n";
  for (const std::string& path : paths) text += path + "\n";
  text += "\n需要的录象请复制到别的文件夹保存。";
  return text;
}

void TellAboutRecoveredRecordings(platform::Form& owner) {
  const std::vector<std::string> paths = RecoverRecordings(platform::RecoveryFolder());
  if (paths.empty()) return;
  platform::ShowInformation(&owner, kRecoveredTitle, RecoveredRecordingsText(paths));
}

}  // namespace ostrel::recording
