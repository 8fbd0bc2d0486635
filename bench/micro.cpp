// Micro-benchmarks of one frame's encoding (palette + mapping + LZW) on the
// calling thread: a 1920x1080 frame in which every pixel changed, in many
// colours, and a typing-sized change (under 50k pixels). Prints the median
// thread CPU time of each in milliseconds, and the least.
//
// `gifmicro [full|settled|dither|typing] [RUNS]` runs one of them only, RUNS times
// (for callgrind, whose instruction counts do not depend on machine load).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gif/frame_coder.h"

using namespace ostrel::gif;

namespace {

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Timing {
  double median_ms = 0;
  double min_ms = 0;  // on a busy machine, the closest to the work's own cost
};

template <typename F>
Timing TimeRuns(int runs, F&& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const double t0 = ThreadCpuMs();
    f();
    ms.push_back(ThreadCpuMs() - t0);
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front()};
}

// Photo-like content: smooth colour fields, texture and noise.
FrameRegion FullFrame(int w, int h) {
  FrameRegion r;
  r.width = w;
  r.height = h;
  r.pixels.resize(static_cast<std::size_t>(w) * h);
  std::mt19937 rng(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int n = static_cast<int>(rng() % 11) - 5;
      const int red = (x * 255 / w + ((x * y) >> 9)) % 256, green = (y * 255 / h + n + 256) % 256,
                blue = ((x + y) / 8 + (x ^ y) % 32) % 256;
      r.pixels[static_cast<std::size_t>(y) * w + x] = MakePixel(red, green, blue);
    }
  return r;
}

// A word typed into a text field: anti-aliased dark text on white, where most
// of the box did not change.
FrameRegion TypingChange() {
  FrameRegion r;
  r.width = 320;
  r.height = 150;  // 48,000 pixels
  r.has_unchanged = true;
  r.pixels.resize(static_cast<std::size_t>(r.width) * r.height);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const bool ink = ((x / 2) % 7 < 3) && ((y / 3) % 5 < 3) && y > 60 && y < 90 && x > 200;
      const int shade = ink ? 40 + (x * 13 + y * 7) % 90 : 255;
      Pixel p = MakePixel(shade, shade, shade + (ink ? 10 : 0));
      if (!(y > 60 && y < 90 && x > 200)) p |= kSkipBit;
      r.pixels[static_cast<std::size_t>(y) * r.width + x] = p;
    }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 0;
  const auto wanted = [&](const char* name) { return only.empty() || only == name; };
  // Every pixel changing frame after frame (video, a full-screen animation)
  // is a moving picture: the case a recording has to keep up with. One such
  // change that then stays (a photograph opened full screen) is settled,
  // and takes the slower coder that keeps more SSIM per byte.
  FrameRegion full = FullFrame(1920, 1080);
  full.motion = Motion::kMoving;
  std::size_t bytes = 0;
  if (wanted("full")) {
    const Timing t = TimeRuns(runs > 0 ? runs : 9, [&] { bytes = EncodeRegion(full).image_data.size(); });
    std::printf("full_1920x1080_ms=%.2f min_ms=%.2f bytes=%zu\n", t.median_ms, t.min_ms, bytes);
  }
  if (wanted("settled")) {
    FrameRegion settled = full;
    settled.motion = Motion::kSettled;
    const Timing t = TimeRuns(runs > 0 ? runs : 9, [&] { bytes = EncodeRegion(settled).image_data.size(); });
    std::printf("full_1920x1080_settled_ms=%.2f min_ms=%.2f bytes=%zu\n", t.median_ms, t.min_ms, bytes);
  }
  if (wanted("dither")) {
    FrameRegion dithered = full;
    dithered.dither = DitherMode::kErrorDiffusion;
    const Timing t = TimeRuns(runs > 0 ? runs : 9, [&] { bytes = EncodeRegion(dithered).image_data.size(); });
    std::printf("full_1920x1080_dither_ms=%.2f min_ms=%.2f bytes=%zu\n", t.median_ms, t.min_ms, bytes);
  }
  if (wanted("typing")) {
    const FrameRegion typing = TypingChange();
    const Timing t = TimeRuns(runs > 0 ? runs : 101, [&] { bytes = EncodeRegion(typing).image_data.size(); });
    std::printf("typing_320x150_ms=%.3f min_ms=%.3f bytes=%zu\n", t.median_ms, t.min_ms, bytes);
  }
  return 0;
}
