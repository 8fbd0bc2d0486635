// How long finding the window or control under a point takes: the X window
// walk alone, and with the accessibility bus asked about another program.
//   pickbench X Y [COUNT]   (under an X server; for controls, inside the
//                            D-Bus session of an accessible program)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/application.h"
#include "platform/window_lookup.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pickbench X Y [COUNT]\n");
    return 2;
  }
  const ostrel::platform::Point at{std::atoi(argv[1]), std::atoi(argv[2])};
  const int count = argc > 3 ? std::max(1, std::atoi(argv[3])) : 50;
  ostrel::platform::Application application(argc, argv);
  std::vector<double> ms;
  ostrel::platform::Rect rect;
  for (int i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const ostrel::platform::WindowHandle window = ostrel::platform::WindowFromPoint(at);
    ostrel::platform::GetWindowRect(window, rect);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  const double ms_first = ms.front();  // includes connecting to the bus
  std::sort(ms.begin(), ms.end());
  std::printf("point=%d,%d rect=%d,%d,%d,%d first_ms=%.2f median_ms=%.2f max_ms=%.2f calls=%d\n", at.x, at.y,
              rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, ms_first,
              ms[ms.size() / 2], ms.back(), count);
  return 0;
}
