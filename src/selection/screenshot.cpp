/*
 * Converts a captured BMP to the chosen format, asks for a path and writes the bytes there. The
 * order matters to the user: an empty capture or a failed conversion ends in an error box before
 * any file name is asked for.
 */
#include "selection/screenshot.h"

#include <cstdio>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "gif/replace_file.h"
#include "platform/dialogs.h"
#include "platform/transcode.h"
#include "selection/selection_rules.h"

namespace ostrel::selection {

namespace {

constexpr const char* kScreenshotTitle = "保存截图";

}  // namespace

void SaveScreenshot(app::MainWindow& window, platform::ImageBytes image) {
  const ScreenshotFormat format =
      ChooseScreenshotFormat(window.单选框1.IsSelected(), window.单选框2.IsSelected(), window.单选框3.IsSelected());
  // A choice without an extension leaves the dialog's previous default in place.
  if (format.default_extension) window.通用对话框2.SetDefaultExtension(format.default_extension);
  if (image.empty()) {
    platform::ShowError(&window, kScreenshotTitle, "选择的区域是空的，没有可以保存的截图。");
    return;
  }
  // Code 0 means the bytes are kept as the BMP they already are.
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
  // Without a path nothing is written and no error is shown.
  if (!path) return;
  // Through a temporary file beside the target: a full disk or a vanished
  // folder never leaves a cut-off picture behind, nor spoils the file that
  // was there.
  const std::string reason = gif::ReplaceFile(*path, [&image](std::FILE* file) {
    // A short write returns false, so only a complete one counts as success.
    return std::fwrite(image.data(), 1, image.size(), file) == image.size();
  });
  if (!reason.empty()) {
    platform::ShowError(&window, kScreenshotTitle, "截图没有保存到 " + *path + "\n原因：" + reason);
  }
}

}  // namespace ostrel::selection
