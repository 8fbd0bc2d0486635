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
//   tickbench [--ticks N] [--seconds S] [--move-every-ms M] [--out FILE] [--keep]
//
// --move-every-ms sets how often tickpicture moves the picture (default 40,
// faster than the ticks, so every tick sees a new picture).
//
// The saved file (default /tmp/tickbench.gif) is deleted after its size is
// taken, unless --keep is given: a minute of this picture is about a gigabyte.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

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

// CPU time of the calling thread: the tick's own work, without the time the
// thread waited or was not scheduled.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Minor page faults of the calling thread so far: fresh pages the tick's
// buffers touch.
double ThreadMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_minflt);
}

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

// Wall and thread CPU time of named steps, printed in the order first seen.
class Steps {
 public:
  template <typename Work>
  void Time(bool record, const std::string& name, Work work) {
    const double cpu_start = ThreadCpuMs();
    const auto start = Clock::now();
    work();
    if (!record) return;
    const double ms = MsSince(start);
    const double cpu_ms = ThreadCpuMs() - cpu_start;
    auto it = std::find_if(steps_.begin(), steps_.end(), [&](const Step& s) { return s.name == name; });
    if (it == steps_.end()) it = steps_.insert(steps_.end(), Step{name, {}, {}});
    it->wall.push_back(ms);
    it->cpu.push_back(cpu_ms);
  }
  void Print(const std::string& prefix) const {
    for (const Step& step : steps_) {
      const Summary wall = Summarise(step.wall);
      const Summary cpu = Summarise(step.cpu);
      std::printf("%s%s_ms median=%.2f p90=%.2f cpu_median=%.2f\n", prefix.c_str(), step.name.c_str(), wall.median,
                  wall.p90, cpu.median);
    }
  }

 private:
  struct Step {
    std::string name;
    std::vector<double> wall;
    std::vector<double> cpu;
  };
  std::vector<Step> steps_;
};

// Runs the event loop for `ms` milliseconds.
void PumpFor(int ms) {
  QEventLoop loop;
  // Precise: a coarse timer may end a long wait seconds early.
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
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
  std::vector<double> cpu, faults;
  auto changed_tick = [&](std::vector<double>* times) {
    picture.ShowStep(++step);
    platform::ProcessPendingEvents();
    const std::size_t frames_before = state.GifEncoder.FrameCount();
    const double faults_start = ThreadMinorFaults();
    const double cpu_start = ThreadCpuMs();
    const auto start = Clock::now();
    recording::CaptureTick(state, window);
    const double ms = MsSince(start);
    if (times) {
      times->push_back(ms);
      cpu.push_back(ThreadCpuMs() - cpu_start);
      faults.push_back(ThreadMinorFaults() - faults_start);
    }
    return state.GifEncoder.FrameCount() == frames_before + 1;
  };

  // Warm-up: shared buffer, first (whole) frame, allocator.
  for (int i = 0; i < 5; ++i) {
    changed_tick(nullptr);
    PumpUntil(Clock::now() + std::chrono::milliseconds(kIntervalMs));
  }

  // At the recording's pace: the tick's wall time includes any wait for a
  // busy encoder (AddFrame holds the GUI thread while its queue is full).
  std::vector<double> changed;
  int missed_changes = 0;
  auto due = Clock::now();
  for (int i = 0; i < ticks; ++i) {
    due += std::chrono::milliseconds(kIntervalMs);
    if (!changed_tick(&changed)) ++missed_changes;
    PumpUntil(due);
  }
  PrintSummary("tick_changed_ms", changed);
  PrintSummary("tick_changed_thread_cpu_ms", cpu);
  PrintSummary("tick_changed_minor_faults", faults);
  cpu.clear();

  // The tick's own work: the encoder has finished every earlier frame.
  std::vector<double> changed_idle;
  for (int i = 0; i < ticks; ++i) {
    state.GifEncoder.animation().Wait();
    if (!changed_tick(&changed_idle)) ++missed_changes;
  }
  PrintSummary("tick_changed_encoder_idle_ms", changed_idle);
  PrintSummary("tick_changed_encoder_idle_thread_cpu_ms", cpu);
  cpu.clear();
  if (missed_changes > 0) std::printf("warning: %d changed ticks added no frame\n", missed_changes);

  // Let the encoder catch up so the still ticks are not slowed by it.
  state.GifEncoder.animation().Wait();
  std::vector<double> unchanged;
  int unexpected_frames = 0;
  due = Clock::now();
  for (int i = 0; i < ticks; ++i) {
    due += std::chrono::milliseconds(kIntervalMs);
    const std::size_t frames_before = state.GifEncoder.FrameCount();
    const double cpu_start = ThreadCpuMs();
    const auto start = Clock::now();
    recording::CaptureTick(state, window);
    unchanged.push_back(MsSince(start));
    cpu.push_back(ThreadCpuMs() - cpu_start);
    if (state.GifEncoder.FrameCount() != frames_before) ++unexpected_frames;
    PumpUntil(due);
  }
  PrintSummary("tick_unchanged_ms", unchanged);
  PrintSummary("tick_unchanged_thread_cpu_ms", cpu);
  if (unexpected_frames > 0) std::printf("warning: %d still ticks added a frame\n", unexpected_frames);

  // The same work step by step through the platform calls CaptureTick makes,
  // into an encoder of our own with the same settings. Each split tick starts
  // with the encoder idle, so the steps show their own cost.
  gif::GifEncoder encoder(recording::DecodeFrameImage);
  encoder.Begin(state.GifHeaderOptions);
  gif::FrameOptions options;
  options.Dither = 1;
  Steps steps;
  platform::ImageBytes previous;
  gif::DecodedImage decoded;  // kept between frames, as the encoder keeps its own
  const app::ScreenRect rect = state.RecordRect;
  auto split_tick = [&](bool record) {
    encoder.animation().Wait();
    platform::ImageBytes capture;
    steps.Time(record, "capture", [&] {
      capture = platform::CaptureScreenRect(rect.left, rect.top, rect.right, rect.bottom);
    });
    platform::Point pointer;
    steps.Time(record, "pointer", [&] { pointer = platform::PointerPosition(); });
    steps.Time(record, "compare", [&] {
      volatile bool same = capture == previous;
      (void)same;
    });
    steps.Time(record, "canvas_draw", [&] { window.画板1.DrawImage(capture, {0, 0}); });
    steps.Time(record, "cursor_draw", [&] {
      window.画板1.DrawCursorImage(platform::PointerImage(), {pointer.x - rect.left, pointer.y - rect.top});
    });
    platform::ImageBytes frame;
    steps.Time(record, "readback", [&] { frame = window.画板1.ReadBackBmp(); });
    // The BMP decode AddFrame starts with, timed apart (and not part of the sum).
    steps.Time(record, "addframe_decode_part", [&] { recording::DecodeFrameImage(frame, decoded); });
    steps.Time(record, "addframe", [&] { encoder.AddFrame(options, frame); });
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
  steps.Print("split_changed_");

  // Nothing changed: only capture, pointer and compare run.
  encoder.animation().Wait();
  Steps still;
  for (int i = 0; i < ticks; ++i) {
    platform::ImageBytes capture;
    still.Time(true, "capture", [&] {
      capture = platform::CaptureScreenRect(rect.left, rect.top, rect.right, rect.bottom);
    });
    still.Time(true, "pointer", [&] { (void)platform::PointerPosition(); });
    still.Time(true, "compare", [&] {
      volatile bool same = capture == previous;
      (void)same;
    });
    previous = std::move(capture);
  }
  still.Print("split_unchanged_");

  state.GifEncoder.Clear();
  picture.hide();
  PumpFor(200);
}

// 2. A recording driven by its own timer while another process moves the
// picture.
bool MeasureRecording(app::AppState& state, app::MainWindow& window, int seconds, int move_every_ms,
                      const std::string& out, bool keep) {
  QProcess animator;
  animator.setProgram(QCoreApplication::applicationDirPath() + "/tickpicture");
  animator.setArguments({"--interval-ms", QString::number(move_every_ms)});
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
  std::vector<double> tick_ms, tick_cpu_ms;
  tick_cpu_ms.reserve(static_cast<std::size_t>(seconds) * 1000 / kIntervalMs + 100);
  tick_ms.reserve(static_cast<std::size_t>(seconds) * 1000 / kIntervalMs + 100);
  const std::function<void()> original = window.时钟1.OnTick;
  window.时钟1.OnTick = [&] {
    ++ticks_run;
    const double cpu_start = ThreadCpuMs();
    const auto start = Clock::now();
    original();
    tick_ms.push_back(MsSince(start));
    tick_cpu_ms.push_back(ThreadCpuMs() - cpu_start);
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

  // The ticks due in the recording's nominal length; elapsed_s also counts
  // StartRecording and the event loop's last wake-up.
  const int expected = seconds * 1000 / kIntervalMs;
  std::printf("ticks_run=%d expected=%d ratio=%.3f elapsed_s=%.2f\n", ticks_run, expected,
              expected > 0 ? double(ticks_run) / expected : 0.0, elapsed_ms / 1000);
  PrintSummary("recording_tick_ms", tick_ms);
  PrintSummary("recording_tick_thread_cpu_ms", tick_cpu_ms);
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
  if (saved.ok && !keep) std::filesystem::remove(out, ec);
  return saved.ok;
}

}  // namespace

int main(int argc, char** argv) {
  int ticks = 100;
  int seconds = 60;
  std::string out = "/tmp/tickbench.gif";
  int move_every_ms = 40;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--keep") == 0) keep = true;
    else if (has_value && std::strcmp(argv[i], "--ticks") == 0) ticks = std::max(1, std::stoi(argv[++i]));
    else if (has_value && std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::stoi(argv[++i]));
    else if (has_value && std::strcmp(argv[i], "--out") == 0) out = argv[++i];
    else if (has_value && std::strcmp(argv[i], "--move-every-ms") == 0) move_every_ms = std::max(1, std::stoi(argv[++i]));
  }

  platform::Application application(argc, argv);
  const platform::Size screen = platform::PrimaryScreenSize();
  if (screen.width == 0) {
    std::fprintf(stderr, "no X11 display\n");
    return 1;
  }
  std::printf("screen=%dx%d interval_ms=%d ticks=%d seconds=%d move_every_ms=%d cores=%d load=%s\n", screen.width,
              screen.height, kIntervalMs, ticks, seconds, move_every_ms, QThread::idealThreadCount(),
              LoadAverage().c_str());
  std::fflush(stdout);

  app::AppState state;
  app::MainWindow window(state);
  window.Load();
  PumpFor(500);

  MeasureSingleTicks(state, window, QSize(screen.width, screen.height), ticks);
  std::fflush(stdout);
  const bool ok = MeasureRecording(state, window, seconds, move_every_ms, out, keep);
  window.Destroy();
  return ok ? 0 : 1;
}
