// Encodes a folder of PNG frames (000001.png ..., delays.txt) into a GIF and
// prints one line: frames=N bytes=B cpu_s=C wall_s=W peak_rss_kb=K
// --fps N gives every frame 100/N hundredths of a second instead of the
// delays in delays.txt (the constant frame rate other encoders are run at).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "gif/animation.h"
#include "png_reader.h"

namespace fs = std::filesystem;
using ostrel::gif::Animation;
using ostrel::gif::AnimationSettings;
using ostrel::gif::DitherMode;
using ostrel::gif::Pixel;

namespace {

// User plus system time of the whole process, all threads together, since it started. Decoding the
// PNGs is therefore counted along with the encoding.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A high-water mark: it does not fall when memory is freed, so it covers the frame buffers as well
// as the encoder.
long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

int Usage() {
  std::cerr << "usage: gifbench --frames DIR --out FILE [--dither] [--fps N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, out;
  bool dither = false;
  int fps = 0;
  // A flag that takes a value but comes last fails its `i + 1 < argc` test and falls through to
  // Usage().
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) dir = argv[++i];
    else if (a == "--out" && i + 1 < argc) out = argv[++i];
    else if (a == "--dither") dither = true;
    else if (a == "--fps" && i + 1 < argc) fps = std::atoi(argv[++i]);
    else return Usage();
  }
  if (dir.empty() || out.empty()) return Usage();

  const auto wall_start = std::chrono::steady_clock::now();
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".png") files.push_back(e.path().string());
  }
  // Directory order is unspecified, and delays are matched to frames by index. Names sort as text,
  // so they need the zero padding: "10.png" would come before "2.png".
  std::sort(files.begin(), files.end());
  // A missing file leaves this empty, and reading stops at the first thing that is not an integer.
  std::vector<int> delays;
  {
    std::ifstream in(fs::path(dir) / "delays.txt");
    int d;
    while (in >> d) delays.push_back(d);
  }
  if (files.empty()) {
    std::cerr << "gifbench: no PNG frames in " << dir << "\n";
    return 1;
  }

  Animation animation;
  ostrel::bench::PngReader reader;
  // Kept outside the loop along with the reader, so their buffers are reused from frame to frame.
  std::vector<Pixel> pixels;
  int width = 0, height = 0;
  bool started = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    int w = 0, h = 0;
    if (!reader.Read(files[i], pixels, w, h)) {
      std::cerr << "gifbench: cannot read " << files[i] << "\n";
      return 1;
    }
    // The first frame's size becomes the animation's size; later frames are still passed with
    // their own.
    if (!started) {
      width = w;
      height = h;
      animation.Start(AnimationSettings{width, height, true, "gifbench"});
      started = true;
    }
    // Adding `fps / 2` rounds to the nearest hundredth: 30 fps gives 115 / 30 = 3, and 15 fps
    // gives 107 / 15 = 7. Without --fps, frames beyond the end of the list get 10.
    const int delay = fps > 0 ? (100 + fps / 2) / fps : i < delays.size() ? delays[i] : 10;
    animation.AddFrame(pixels, w, h, static_cast<std::uint32_t>(delay),
                       dither ? DitherMode::kErrorDiffusion : DitherMode::kNone);
  }
  std::FILE* f = std::fopen(out.c_str(), "wb");
  // fclose flushes what is still buffered, so its failure counts as a failed write. It also has to
  // come before file_size below, which would otherwise miss those bytes.
  if (f == nullptr || !animation.WriteTo(f) || std::fclose(f) != 0) {
    std::cerr << "gifbench: cannot write " << out << "\n";
    return 1;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  std::printf("frames=%zu bytes=%lld cpu_s=%.3f wall_s=%.3f peak_rss_kb=%ld\n", files.size(),
              static_cast<long long>(fs::file_size(out)), CpuSeconds(), wall, PeakRssKb());
  return 0;
}
