// tickbench: what one capture tick costs the GUI thread at full screen, and
// whether the capture timer keeps its pace during a real recording.
//
// Under an X server (1920x1080, e.g. tests/support/with-x-server.sh -- build/tickbench):
//   1. CaptureTick of the whole screen, called directly, when everything
//      changed (a full-screen window of ours shows a new picture before each
//      tick; painting it is not timed) and when nothing changed: median and
//      p90 of the tick's wall time. Then the same steps timed one by one
//      (capture, compare, canvas draw, pointer, read-back, AddFrame).
//   2. A recording started by StartRecording at a 50 ms interval for
//      --seconds (default 60) while a separate process (tickpicture) moves a
//      full-screen picture: ticks run against ticks expected, the frames the
//      encoder holds, and the size of the saved file.
//
//   tickbench [--ticks N] [--seconds S] [--out FILE]
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/main_window.h"
#include "gif/gif_encoder.h"
#include "moving_picture.h"
#include "platform/application.h"
#include "platform/pointer_image.h"
#include "platform/screen.h"
#include "recording/recording.h"

namespace {

namespace app = ostrel::app;
namespace bench = ostrel::bench;
namespace gif = ostrel::gif;
namespace platform = ostrel::platform;
namespace recording = ostrel::recording;
using Clock = std::chrono::steady_clock;

constexpr int kIntervalMs = 50;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Summary {
  double median = 0;
  double p90 = 0;
  double max = 0;
};

Summary Summarise(std::vector<double> ms) {
  if (ms.empty()) return {};
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 9 / 10)], ms.back()};
}

void PrintSummary(const char* name, const std::vector<double>& ms) {
  const Summary s = Summarise(ms);
  std::printf("%s median=%.2f p90=%.2f max=%.2f n=%zu\n", name, s.median, s.p90, s.max, ms.size());
}

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Runs the event loop for `ms` milliseconds.
void PumpFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Keeps the ticks at the recording's pace: returns at `due`, handling events
// meanwhile, so the encoder threads get the time a real recording gives them.
void PumpUntil(Clock::time_point due) {
  const double left = std::chrono::duration<double, std::milli>(due - Clock::now()).count();
  if (left > 1) PumpFor(static_cast<int>(left));
  platform::ProcessPendingEvents();
}

// The settings a full-screen recording at a 50 ms interval uses. Dithering is
// ticked beforehand, which a 1920x1080 area does not question.
void PrepareWindow(app::AppState& state, app::MainWindow& window) {
  window.选择框1.SetTicked(false);
  window.选择框3.SetTicked(true);
  window.滑块条2.SetPosition(kIntervalMs);
  state.RecordRect = {};
}

// 1. The cost of single ticks, called directly with the timer stopped.
void MeasureSingleTicks(app::AppState& state, app::MainWindow& window, QSize screen, int ticks) {
  bench::MovingPictureWindow picture(screen);
  picture.show();
  picture.ShowStep(0);
  PumpFor(500);

  PrepareWindow(state, window);
  recording::StartRecording(state, window);
  window.时钟1.SetPeriod(0);  // the ticks below are ours

  int step = 0;
  auto changed_tick = [&](std::vector<double>* times) {
    picture.ShowStep(++step);
    platform::ProcessPendingEvents();
    const std::size_t frames_before = state.GifEncoder.FrameCount();
    const auto start = Clock::now();
    recording::CaptureTick(state, window);
    const double ms = MsSince(start);
    if (times) times->push_back(ms);
    return state.GifEncoder.FrameCount() == frames_before + 1;
  };

  // Warm-up: shared buffer, first (whole) frame, allocator.
  for (int i = 0; i < 5; ++i) {
    changed_tick(nullptr);
    PumpUntil(Clock::now() + std::chrono::milliseconds(kIntervalMs));
  }

  std::vector<double> changed;
  int missed_changes = 0;
  auto due = Clock::now();
  for (int i = 0; i < ticks; ++i) {
    due += std::chrono::milliseconds(kIntervalMs);
    if (!changed_tick(&changed)) ++missed_changes;
    PumpUntil(due);
  }
  PrintSummary("tick_changed_ms", changed);
  if (missed_changes > 0) std::printf("warning: %d changed ticks added no frame\n", missed_changes);

  // Let the encoder catch up so the still ticks are not slowed by it.
  state.GifEncoder.animation().Wait();
  std::vector<double> unchanged;
  int unexpected_frames = 0;
  due = Clock::now();
  for (int i = 0; i < ticks; ++i) {
    due += std::chrono::milliseconds(kIntervalMs);
    const std::size_t frames_before = state.GifEncoder.FrameCount();
    const auto start = Clock::now();
    recording::CaptureTick(state, window);
    unchanged.push_back(MsSince(start));
    if (state.GifEncoder.FrameCount() != frames_before) ++unexpected_frames;
    PumpUntil(due);
  }
  PrintSummary("tick_unchanged_ms", unchanged);
  if (unexpected_frames > 0) std::printf("warning: %d still ticks added a frame\n", unexpected_frames);

  // The same work step by step through the platform calls CaptureTick makes,
  // into an encoder of our own with the same settings.
  gif::GifEncoder encoder(recording::DecodeFrameImage);
  encoder.Begin(state.GifHeaderOptions);
  gif::FrameOptions options;
  options.Dither = 1;
  std::vector<double> capture_ms, compare_ms, draw_ms, pointer_ms, cursor_ms, readback_ms, add_ms;
  platform::ImageBytes previous;
  const app::ScreenRect rect = state.RecordRect;
  auto split_tick = [&](bool record) {
    auto t = Clock::now();
    platform::ImageBytes capture = platform::CaptureScreenRect(rect.left, rect.top, rect.right, rect.bottom);
    if (record) capture_ms.push_back(MsSince(t));
    t = Clock::now();
    const platform::Point pointer = platform::PointerPosition();
    if (record) pointer_ms.push_back(MsSince(t));
    t = Clock::now();
    volatile bool same = capture == previous;
    (void)same;
    if (record) compare_ms.push_back(MsSince(t));
    t = Clock::now();
    window.画板1.DrawImage(capture, {0, 0});
    if (record) draw_ms.push_back(MsSince(t));
    t = Clock::now();
    window.画板1.DrawCursorImage(platform::PointerImage(), {pointer.x - rect.left, pointer.y - rect.top});
    if (record) cursor_ms.push_back(MsSince(t));
    t = Clock::now();
    const platform::ImageBytes frame = window.画板1.ReadBackBmp();
    if (record) readback_ms.push_back(MsSince(t));
    t = Clock::now();
    encoder.AddFrame(options, frame);
    if (record) add_ms.push_back(MsSince(t));
    previous = std::move(capture);
  };
  for (int i = 0; i < 5; ++i) {
    picture.ShowStep(++step);
    platform::ProcessPendingEvents();
    split_tick(false);
    PumpUntil(Clock::now() + std::chrono::milliseconds(kIntervalMs));
  }
  due = Clock::now();
  for (int i = 0; i < ticks; ++i) {
    due += std::chrono::milliseconds(kIntervalMs);
    picture.ShowStep(++step);
    platform::ProcessPendingEvents();
    split_tick(true);
    PumpUntil(due);
  }
  PrintSummary("split_changed_capture_ms", capture_ms);
  PrintSummary("split_changed_pointer_ms", pointer_ms);
  PrintSummary("split_changed_compare_ms", compare_ms);
  PrintSummary("split_changed_canvas_draw_ms", draw_ms);
  PrintSummary("split_changed_cursor_draw_ms", cursor_ms);
  PrintSummary("split_changed_readback_ms", readback_ms);
  PrintSummary("split_changed_addframe_ms", add_ms);

  // Nothing changed: only capture, pointer and compare run.
  encoder.animation().Wait();
  capture_ms.clear();
  compare_ms.clear();
  for (int i = 0; i < ticks; ++i) {
    auto t = Clock::now();
    platform::ImageBytes capture = platform::CaptureScreenRect(rect.left, rect.top, rect.right, rect.bottom);
    capture_ms.push_back(MsSince(t));
    t = Clock::now();
    volatile bool same = capture == previous;
    (void)same;
    compare_ms.push_back(MsSince(t));
    previous = std::move(capture);
  }
  PrintSummary("split_unchanged_capture_ms", capture_ms);
  PrintSummary("split_unchanged_compare_ms", compare_ms);

  state.GifEncoder.Clear();
  picture.hide();
  PumpFor(200);
}

// 2. A recording driven by its own timer while another process moves the
// picture.
bool MeasureRecording(app::AppState& state, app::MainWindow& window, int seconds, const std::string& out) {
  QProcess animator;
  animator.setProgram(QCoreApplication::applicationDirPath() + "/tickpicture");
  animator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  animator.start();
  if (!animator.waitForStarted(10000) || !animator.waitForReadyRead(30000) ||
      !animator.readAllStandardOutput().contains("ready")) {
    std::fprintf(stderr, "tickpicture did not start\n");
    animator.kill();
    animator.waitForFinished(5000);
    return false;
  }
  PumpFor(500);

  PrepareWindow(state, window);
  int ticks_run = 0;
  std::vector<double> tick_ms;
  tick_ms.reserve(static_cast<std::size_t>(seconds) * 1000 / kIntervalMs + 100);
  const std::function<void()> original = window.时钟1.OnTick;
  window.时钟1.OnTick = [&] {
    ++ticks_run;
    const auto start = Clock::now();
    original();
    tick_ms.push_back(MsSince(start));
  };

  std::printf("load_before_recording=%s\n", LoadAverage().c_str());
  const auto started = Clock::now();
  recording::StartRecording(state, window);
  PumpFor(seconds * 1000);
  window.时钟1.SetPeriod(0);
  const double elapsed_ms = MsSince(started);
  window.时钟1.OnTick = original;
  std::printf("load_after_recording=%s\n", LoadAverage().c_str());

  animator.kill();
  animator.waitForFinished(5000);

  const int expected = static_cast<int>(elapsed_ms / kIntervalMs);
  std::printf("ticks_run=%d expected=%d ratio=%.3f elapsed_s=%.2f\n", ticks_run, expected,
              expected > 0 ? double(ticks_run) / expected : 0.0, elapsed_ms / 1000);
  PrintSummary("recording_tick_ms", tick_ms);
  const std::size_t over = static_cast<std::size_t>(
      std::count_if(tick_ms.begin(), tick_ms.end(), [](double ms) { return ms > kIntervalMs; }));
  std::printf("recording_ticks_over_interval=%zu\n", over);

  const std::size_t frames = state.GifEncoder.FrameCount();
  const auto save_start = Clock::now();
  const gif::GifResult saved = state.GifEncoder.Save(out);
  const double save_ms = MsSince(save_start);
  std::error_code ec;
  const auto bytes = saved.ok ? std::filesystem::file_size(out, ec) : 0;
  std::printf("frames=%zu saved=%s gif_bytes=%llu save_s=%.2f path=%s\n", frames, saved.ok ? "yes" : "no",
              static_cast<unsigned long long>(bytes), save_ms / 1000, out.c_str());
  if (!saved.ok) std::fprintf(stderr, "save failed: %s\n", saved.reason.c_str());
  return saved.ok;
}

}  // namespace

int main(int argc, char** argv) {
  int ticks = 100;
  int seconds = 60;
  std::string out = "/tmp/tickbench.gif";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--ticks") == 0) ticks = std::max(1, std::stoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::stoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
  }

  platform::Application application(argc, argv);
  const platform::Size screen = platform::PrimaryScreenSize();
  if (screen.width == 0) {
    std::fprintf(stderr, "no X11 display\n");
    return 1;
  }
  std::printf("screen=%dx%d interval_ms=%d ticks=%d seconds=%d cores=%d load=%s\n", screen.width, screen.height,
              kIntervalMs, ticks, seconds, QThread::idealThreadCount(), LoadAverage().c_str());
  std::fflush(stdout);

  app::AppState state;
  app::MainWindow window(state);
  window.Load();
  PumpFor(500);

  MeasureSingleTicks(state, window, QSize(screen.width, screen.height), ticks);
  std::fflush(stdout);
  const bool ok = MeasureRecording(state, window, seconds, out);
  window.Destroy();
  return ok ? 0 : 1;
}
