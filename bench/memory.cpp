// Memory over a long recording: a 1280x720 page scrolling at 10 frames/s for
// 10 minutes (6000 frames, synthesised), encoded and saved. Prints the peak
// RSS and the encoded size. Usage: gifmemory [minutes] [out.gif]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gif/animation.h"

using namespace ostrel::gif;

namespace {
// Resident memory split as the kernel reports it (anonymous, file, shared).
std::string RssSplit() {
  std::string out;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof(line), f)) {
      if (std::strncmp(line, "RssAnon:", 8) == 0 || std::strncmp(line, "RssFile:", 8) == 0 ||
          std::strncmp(line, "RssShmem:", 9) == 0) {
        line[std::strcspn(line, "\n")] = 0;
        out += ' ';
        for (char* c = line; *c; ++c)
          if (*c != ' ' && *c != '\t') out += *c;
      }
    }
    std::fclose(f);
  }
  return out;
}

long CurrentRssKb() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4;
}
}  // namespace

int main(int argc, char** argv) {
  const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
  const std::string out = argc > 2 ? argv[2] : "/tmp/ostrel-gifmemory.gif";
  constexpr int kW = 1280, kH = 720, kPageH = 6000, kScrollPx = 7;
  // A long page of text lines in a few colours, with a coloured banner now and then.
  std::vector<Pixel> page(static_cast<std::size_t>(kW) * kPageH);
  for (int y = 0; y < kPageH; ++y) {
    const int line = y / 18, in_line = y % 18;
    for (int x = 0; x < kW; ++x) {
      Pixel p = MakePixel(255, 255, 255);
      const int word = (x / 9 + line * 31) % 13;
      const bool ink = x > 80 && x < 1100 && in_line > 3 && in_line < 15 && word < 9 &&
                       ((x * 7 + y * 3 + line * 11) % 5 < 2 || in_line == 8);
      if (ink) p = (line % 9 == 0) ? MakePixel(20, 60, 180) : MakePixel(30, 30, 30);
      if (line % 40 == 39) p = MakePixel(230, 240, 250 - (x % 32));
      page[static_cast<std::size_t>(y) * kW + x] = p;
    }
  }
  const int frames = static_cast<int>(minutes * 60 * 10);
  Animation animation;
  animation.Start({kW, kH, true, "memory"});
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    const int top = (i * kScrollPx) % (kPageH - kH);
    animation.AddFrame(std::span(page.data() + static_cast<std::size_t>(top) * kW, static_cast<std::size_t>(kW) * kH),
                       kW, kH, 10, DitherMode::kNone);
    if ((i + 1) % 600 == 0) {  // one line per recorded minute: memory should stay flat
      rusage now{};
      getrusage(RUSAGE_SELF, &now);
      std::fprintf(stderr, "minute %d: peak_rss_kb=%ld current_rss_kb=%ld%s encoded_bytes=%llu memory_bytes=%llu\n",
                   (i + 1) / 600, now.ru_maxrss, CurrentRssKb(), RssSplit().c_str(),
                   static_cast<unsigned long long>(animation.encoded_bytes()),
                   static_cast<unsigned long long>(animation.memory_bytes()));
    }
  }
  std::FILE* f = std::fopen(out.c_str(), "wb");
  const bool ok = f != nullptr && animation.WriteTo(f) && std::fclose(f) == 0;
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("frames=%d encoded_bytes=%llu peak_rss_kb=%ld wall_s=%.1f cpu_s=%.1f saved=%s\n", frames,
              static_cast<unsigned long long>(animation.encoded_bytes()), u.ru_maxrss, wall,
              static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec), ok ? "yes" : "no");
  return ok ? 0 : 1;
}
