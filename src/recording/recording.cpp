#include "recording/recording.h"

#include <string>

#include "app/app_state.h"
#include "app/main_window.h"
#include "gif/bmp_decoder.h"
#include "platform/application.h"
#include "platform/bmp_file.h"
#include "platform/dialogs.h"
#include "platform/image_decode.h"
#include "platform/pointer_image.h"
#include "platform/progress_window.h"
#include "platform/screen.h"
#include "platform/settings.h"
#include "platform/transcode.h"
#include "recording/recording_rules.h"

namespace ostrel::recording {

namespace {

constexpr const char* kDitherTitle = "抖动算法：";
constexpr const char* kSuggestDitherOn =
    "您选择的区域大于400X400，建议您启动抖动算法来减小录制文件的大小(清晰度降低)。启动请选 是 扭，不启动请选 否 扭。";
constexpr const char* kSuggestDitherOff =
    "您选择的区域小于400X400，建议您关闭抖动算法(启用会出现颜色暗淡)。启动请选 是 扭，不启动请选 否 扭。";
constexpr const char* kAnimationComment = "Ostrel屏幕录象";
constexpr const char* kSavePathSetting = "SavePath";
constexpr const char* kSaveFailedTitle = "保存录象图片";
constexpr const char* kSavingCaption = "正在保存录象";
constexpr const char* kSavingText = "正在写入 GIF 文件，请稍候……";

void SetRecordingButtons(app::MainWindow& window, bool recording) {
  window.按钮1.SetEnabled(!recording);
  window.按钮3.SetEnabled(!recording);
  window.按钮2.SetEnabled(recording);
}

void AskAboutDithering(app::MainWindow& window, int width, int height) {
  switch (DecideDitherPrompt(width, height, window.选择框3.IsTicked())) {
    case DitherPrompt::None:
      break;
    case DitherPrompt::SuggestTurningOn:
      // No frames are captured while the question is open.
      window.时钟1.SetPeriod(0);
      window.选择框3.SetTicked(platform::AskYesNo(&window, kDitherTitle, kSuggestDitherOn) == platform::Answer::Yes);
      break;
    case DitherPrompt::SuggestTurningOff:
      window.选择框3.SetTicked(platform::AskYesNo(&window, kDitherTitle, kSuggestDitherOff) == platform::Answer::Yes);
      break;
  }
}

// Every frame a tick hands over is the canvas read back as a 32-bit
// top-down BMP. Its rows are copied here in one tight loop instead of through
// the general reader, with that reader's limits, giving the same pixels at a
// fraction of its cost on the GUI thread. False for anything else.
bool DecodeOwnBmp(std::span<const std::uint8_t> file, gif::DecodedImage& image) {
  platform::Size size;
  const std::uint8_t* rows = platform::Bmp32Rows(file, size);
  if (rows == nullptr) return false;
  const unsigned planes = unsigned{file[14 + 12]} | (unsigned{file[14 + 13]} << 8);
  if (planes != 1 || size.width > 65535 || size.height > 65535) return false;
  const std::uint64_t count = std::uint64_t(size.width) * std::uint64_t(size.height);
  if (count > gif::kMaxBmpPixels) return false;
  image.width = size.width;
  image.height = size.height;
  image.pixels.resize(static_cast<std::size_t>(count));
  gif::Pixel* out = image.pixels.data();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* px = rows + 4 * i;  // blue, green, red, unused
    out[i] = gif::Pixel{px[0]} | (gif::Pixel{px[1]} << 8) | (gif::Pixel{px[2]} << 16);
  }
  return true;
}

}  // namespace

bool DecodeFrameImage(std::span<const std::uint8_t> file, gif::DecodedImage& image) {
  if (DecodeOwnBmp(file, image)) return true;
  if (gif::DecodeBmp(file, image)) return true;
  platform::Size size;
  std::vector<std::uint32_t> pixels;
  if (!platform::DecodeImageFile(file, size, pixels)) return false;
  image.width = size.width;
  image.height = size.height;
  image.pixels = std::move(pixels);  // 0xAARRGGBB: the encoder ignores the top byte
  return true;
}

void StartRecording(app::AppState& state, app::MainWindow& window) {
  if (window.选择框2.IsTicked() && state.MarkersShown == 0 && state.Markers.LoadMarkerHost) {
    state.Markers.LoadMarkerHost();
  }
  if (state.MarkersShown == 1 && state.Markers.SetMarkersAlwaysOnTop) state.Markers.SetMarkersAlwaysOnTop(true);

  state.GifEncoder.Clear();
  state.GifEncoder.Reset();

  const RecordingSize size = DecideRecordingSize(state.RecordRect, platform::PrimaryScreenSize());
  state.RecordRect = size.rect;
  state.GifHeaderOptions.Width = size.width;
  state.GifHeaderOptions.Height = size.height;
  window.画板1.SetPixelSize({size.width, size.height});

  AskAboutDithering(window, size.width, size.height);
  state.DitherEnabled = window.选择框3.IsTicked() ? 1 : 0;

  if (window.选择框1.IsTicked()) window.Minimise();
  state.GifHeaderOptions.Loop = window.选择框6.IsTicked() ? 1 : 0;
  state.GifHeaderOptions.Comment = kAnimationComment;
  state.GifEncoder.Begin(state.GifHeaderOptions);
  state.PendingDelay = window.滑块条1.Position();
  state.PreviousFrame.clear();
  SetRecordingButtons(window, true);
  window.时钟1.SetPeriod(window.滑块条2.Position());
}

void CaptureTick(app::AppState& state, app::MainWindow& window) {
  const app::ScreenRect rect = state.RecordRect;
  platform::ImageBytes capture = platform::CaptureScreenRect(rect.left, rect.top, rect.right, rect.bottom);
  const platform::Point pointer = platform::PointerPosition();

  // Vector equality: sizes first, then bytes; two empty captures are equal.
  const bool changed = capture != state.PreviousFrame;
  if (!changed && pointer.x == state.LastCursorX && pointer.y == state.LastCursorY) {
    state.PendingDelay += window.滑块条1.Position();
    return;
  }

  state.LastCursorX = pointer.x;
  state.LastCursorY = pointer.y;
  // An empty capture leaves the canvas as it was.
  if (!capture.empty()) window.画板1.DrawImage(capture, {0, 0});
  state.PreviousFrame = std::move(capture);
  if (window.选择框4.IsTicked()) {
    window.画板1.DrawCursorImage(platform::PointerImage(), {pointer.x - rect.left, pointer.y - rect.top});
  }
  platform::ImageBytes frame = window.画板1.ReadBackBmp();
  if (window.单选框2.IsSelected() || window.单选框3.IsSelected()) {
    platform::ImageBytes reencoded;  // stays empty when re-encoding fails
    platform::TranscodeImage(frame, window.单选框2.IsSelected() ? platform::kJpeg : platform::kGif, reencoded);
    frame = std::move(reencoded);
  }
  state.FrameOptions.Delay = DelayField(state.PendingDelay);
  state.FrameOptions.Dither = state.DitherEnabled == 1 ? 1 : 0;
  state.GifEncoder.AddFrame(state.FrameOptions, frame);
  state.PendingDelay = window.滑块条1.Position();
}

void StopRecording(app::AppState& state, app::MainWindow& window) {
  window.ShowCentred();
  window.时钟1.SetPeriod(0);
  // The recording's file is whole from now on, whatever becomes of the save.
  state.GifEncoder.Finish();
  SetRecordingButtons(window, false);
  // The main window is redrawn before the save dialog covers it.
  platform::ProcessPendingEvents();
  SaveAnimation(state, window);
}

void SaveAnimation(app::AppState& state, app::MainWindow& window) {
  window.通用对话框1.SetInitialDirectory(platform::ReadSetting(kSavePathSetting));
  const std::optional<std::string> path = window.通用对话框1.Show();
  if (!path) return;

  // A long recording takes a while to finish encoding and write: the windows
  // keep painting meanwhile, and hotkeys wait until the file is written.
  gif::GifResult saved;
  gif::SaveProgress progress;
  platform::RunWithProgressWindow(
      &window, {kSavingCaption, kSavingText}, [&progress] { return progress.Percent(); },
      [&] { saved = state.GifEncoder.Save(*path, &progress); });
  platform::WriteSetting(kSavePathSetting, DirectoryOfPath(*path));
  if (state.MarkersShown == 1 && state.Markers.SetMarkersAlwaysOnTop) state.Markers.SetMarkersAlwaysOnTop(false);

  if (!saved.ok) {
    // The animation stays in the encoder: the save button can try again.
    platform::ShowError(&window, kSaveFailedTitle,
                        "录象没有保存到 " + *path + "\n原因：" + saved.reason +
                            "\n录象仍然保留，请点击“保存图片”换一个位置保存。");
  }
}

}  // namespace ostrel::recording
