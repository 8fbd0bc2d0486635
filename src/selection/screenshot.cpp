#include "selection/screenshot.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "app/main_window.h"
#include "platform/dialogs.h"
#include "platform/transcode.h"
#include "selection/selection_rules.h"

namespace ostrel::selection {

namespace {

constexpr const char* kScreenshotTitle = "保存截图";

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Writes the bytes next to the target first and renames them into place, so
// a full disk or a vanished folder never leaves a cut-off picture behind
// (nor destroys the file that was there). Empty reason on success.
std::string WriteWholeFile(const std::string& path_utf8, const platform::ImageBytes& bytes) {
  const std::filesystem::path target = PathFromUtf8(path_utf8);
  std::filesystem::path partial = target;
  partial += ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) return std::strerror(errno);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      const std::string reason = std::strerror(errno);
      out.close();
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      return reason;
    }
  }
  std::error_code error;
  std::filesystem::rename(partial, target, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return error.message();
  }
  return {};
}

}  // namespace

void SaveScreenshot(app::MainWindow& window, platform::ImageBytes image) {
  const ScreenshotFormat format =
      ChooseScreenshotFormat(window.单选框1.IsSelected(), window.单选框2.IsSelected(), window.单选框3.IsSelected());
  if (format.default_extension) window.通用对话框2.SetDefaultExtension(format.default_extension);
  if (image.empty()) {
    platform::ShowError(&window, kScreenshotTitle, "选择的区域是空的，没有可以保存的截图。");
    return;
  }
  if (format.transcode_code != 0) {
    platform::ImageBytes converted;
    if (platform::TranscodeImage(image, format.transcode_code, converted) == 0 || converted.empty()) {
      platform::ShowError(&window, kScreenshotTitle,
                          std::string("截图无法转换为 ") + format.default_extension + " 格式，没有保存。");
      return;
    }
    image = std::move(converted);
  }
  const std::optional<std::string> path = window.通用对话框2.Show();
  if (!path) return;
  const std::string reason = WriteWholeFile(*path, image);
  if (!reason.empty()) {
    platform::ShowError(&window, kScreenshotTitle, "截图没有保存到 " + *path + "\n原因：" + reason);
  }
}

}  // namespace ostrel::selection
