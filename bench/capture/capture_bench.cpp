// Median time of CaptureScreenRect over the whole 1920x1080 screen, through
// MIT-SHM and through XGetImage, and of comparing two captures byte for byte
// (the capture tick's change test). Runs against $DISPLAY.
//
//   capturebench [--runs N]
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/qt/x11_screen.h"
#include "platform/screen.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace platform = ostrel::platform;

struct Summary {
  double median_ms;
  double min_ms;
  double p90_ms;
};

// Takes its own copy because sorting reorders it, and needs at least one entry. 200 runs give the
// median at index 100 and p90 at index 180; a single run gives the same value three times.
Summary Summarise(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms[ms.size() * 9 / 10]};
}

// What `work` returns is destroyed before the clock is read again, so a capture's time includes
// freeing its image.
template <typename Work>
Summary Time(int runs, Work work) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return Summarise(ms);
}

void Print(const char* what, const Summary& s) {
  std::printf("%-36s median %7.3f ms   min %7.3f ms   p90 %7.3f ms\n", what, s.median_ms, s.min_ms,
              s.p90_ms);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 200;
  for (int i = 1; i + 1 < argc; ++i) {
    // The loop stops one short of `argc`, so a value is there to read. At least one run is kept
    // because Summarise indexes into the timings.
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::stoi(argv[i + 1]));
  }
  QGuiApplication application(argc, argv);
  const platform::Size screen = platform::PrimaryScreenSize();
  if (screen.width == 0) {
    std::fprintf(stderr, "no X11 display\n");
    return 1;
  }
  std::printf("screen %dx%d, %d runs each\n", screen.width, screen.height, runs);
  const auto capture = [&] { return platform::CaptureScreenRect(0, 0, screen.width, screen.height); };

  platform::x11::SetSharedMemoryAllowed(true);
  // Has to run before the check below, which asks how the latest capture was made. It also keeps
  // the one-time setup out of the timed runs.
  capture();  // makes the shared buffer
  if (platform::x11::LastCaptureMethod() != platform::x11::CaptureMethod::kSharedMemory) {
    std::printf("MIT-SHM is not available on this display\n");
  } else {
    Print("capture, MIT-SHM", Time(runs, capture));
  }

  platform::x11::SetSharedMemoryAllowed(false);
  Print("capture, XGetImage", Time(runs, capture));
  platform::x11::SetSharedMemoryAllowed(true);

  const platform::ImageBytes a = capture();
  const platform::ImageBytes b = capture();
  // Volatile, so the compiler has to store each result and cannot drop the comparison as unused.
  volatile bool same = false;
  Print("compare two equal captures", Time(runs, [&] { same = (a == b); }));
  return same ? 0 : 0;
}
