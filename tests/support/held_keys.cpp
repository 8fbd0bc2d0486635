// Prints the keys the X server holds down, one key name a line. Once a
// test's keys are all pressed and released, it prints nothing; a key left
// down would be repeated into whichever window gets the focus next.
//   heldkeys
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "heldkeys: cannot open the display\n");
    return 1;
  }
  char keys[32] = {};
  XQueryKeymap(display, keys);
  for (int code = 8; code < 256; ++code) {
    if ((keys[code / 8] & (1 << (code % 8))) == 0) continue;
    const char* name = XKeysymToString(XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0));
    std::printf("%s\n", name != nullptr ? name : "?");
  }
  XCloseDisplay(display);
  return 0;
}
