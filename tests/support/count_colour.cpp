// Counts the pixels of one colour in a rectangle of the screen, read in one
// request, so a test can follow a repaint within milliseconds:
//   countcolour X Y WIDTH HEIGHT RRGGBB     (prints the count)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: countcolour X Y WIDTH HEIGHT RRGGBB\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
  const unsigned long rgb = std::strtoul(argv[5], nullptr, 16);
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return 1;
  // The test servers are 24-bit TrueColor: a pixel is 0xRRGGBB.
  long count = 0;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      if ((XGetPixel(image, column, row) & 0xFFFFFF) == rgb) ++count;
    }
  }
  std::printf("%ld\n", count);
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
