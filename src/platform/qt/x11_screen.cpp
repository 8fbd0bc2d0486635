// The live screen on X11: its size, the pointer, and captures of rectangles.
//
// We talk to the X server through the toolkit's own Xlib connection rather
// than a second one of our own. Requests on one connection are handled by
// the server in the order they were sent, so a capture always sees what the
// program itself drew just before it; the connection's life is the
// application's; and the toolkit has already installed an Xlib error handler
// that does not end the process on a protocol error.
//
// Everything here runs on the GUI thread only.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/bmp_file.h"
#include "platform/capture_area.h"
#include "platform/qt/x11_display.h"
#include "platform/qt/x11_screen.h"
#include "platform/screen.h"

namespace ostrel::platform {
namespace {

// A System V shared-memory segment attached to the X server, kept between
// captures so a capture costs no allocation and no extra round trips. It
// grows (is made anew) when a capture needs more than it holds. Free() is
// idempotent; the destructor and the application's shutdown both call it.
//
// The segment is marked for removal as soon as the server has attached it,
// so the kernel frees it even if this process dies without cleaning up.
class SharedCaptureBuffer {
 public:
  SharedCaptureBuffer() = default;
  SharedCaptureBuffer(const SharedCaptureBuffer&) = delete;
  SharedCaptureBuffer& operator=(const SharedCaptureBuffer&) = delete;
  ~SharedCaptureBuffer() { Free(); }

  // Makes the segment hold at least `bytes` and be attached on `display`.
  bool Reserve(Display* display, std::size_t bytes) {
    if (display_ == display && capacity_ >= bytes) return true;
    Free();
    segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment_.shmid == -1) return false;
    void* address = shmat(segment_.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
      Free();
      return false;
    }
    segment_.shmaddr = static_cast<char*>(address);
    segment_.readOnly = False;
    display_ = display;
    {
      // XShmAttach has no reply: its error (a server on another machine
      // cannot see our memory) arrives by the XSync. Should the toolkit's
      // event queue take that error instead of this trap, the first
      // XShmGetImage fails and ReadShared() falls back all the same.
      ScopedXErrorTrap trap;
      const Bool sent = XShmAttach(display, &segment_);
      XSync(display, False);
      attached_ = sent && !trap.Caught();
    }
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    segment_.shmid = -1;
    if (!attached_) {
      Free();
      return false;
    }
    capacity_ = bytes;
    // Detach while the toolkit's connection is still open: post routines
    // run inside the application object's destructor. (Removed first so a
    // growing buffer does not register itself again and again.)
    qRemovePostRoutine(&x11::FreeCaptureBuffer);
    qAddPostRoutine(&x11::FreeCaptureBuffer);
    return true;
  }

  void Free() {
    if (attached_ && display_ != nullptr) {
      XShmDetach(display_, &segment_);
      XSync(display_, False);
    }
    attached_ = false;
    if (segment_.shmaddr != nullptr) shmdt(segment_.shmaddr);
    if (segment_.shmid != -1) shmctl(segment_.shmid, IPC_RMID, nullptr);
    segment_ = EmptySegment();
    display_ = nullptr;
    capacity_ = 0;
  }

  XShmSegmentInfo* Segment() { return &segment_; }

 private:
  static XShmSegmentInfo EmptySegment() {
    XShmSegmentInfo info{};
    info.shmseg = 0;
    info.shmid = -1;
    info.shmaddr = nullptr;
    info.readOnly = False;
    return info;
  }

  Display* display_ = nullptr;
  XShmSegmentInfo segment_ = EmptySegment();
  std::size_t capacity_ = 0;
  bool attached_ = false;
};

struct CaptureState {
  SharedCaptureBuffer buffer;
  bool shm_allowed = true;
  // MIT-SHM found unusable on this display (missing, or a failed attach or
  // read): later captures go straight to XGetImage.
  Display* shm_broken_on = nullptr;
  x11::CaptureMethod last_method = x11::CaptureMethod::kNone;
};

CaptureState& State() {
  static CaptureState state;
  return state;
}

struct XImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using XImagePtr = std::unique_ptr<XImage, XImageDeleter>;

int MaskShift(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// One colour channel of an X pixel value scaled to 0..255.
std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = MaskShift(mask);
  const unsigned long max = mask >> shift;
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

// Copies an image read from the server into BMP rows (blue, green, red, 0).
// `dst` is the first pixel of the first destination row; rows are
// `dst_stride` bytes apart.
void CopyToBmpRows(const XImage& image, const Visual& visual, std::uint8_t* dst,
                   std::size_t dst_stride) {
  const int width = image.width;
  const int height = image.height;
  const bool host_little_endian = std::endian::native == std::endian::little;
  const bool bgrx = image.bits_per_pixel == 32 && visual.red_mask == 0xFF0000 &&
                    visual.green_mask == 0xFF00 && visual.blue_mask == 0xFF &&
                    (image.byte_order == LSBFirst) == host_little_endian;
  if (bgrx) {
    // The usual 24-bit TrueColor screen: the server's bytes are already
    // blue, green, red; only the unused fourth byte is cleared so equal
    // screens always give equal bytes.
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* src = reinterpret_cast<const std::uint8_t*>(image.data) +
                                std::size_t(y) * std::size_t(image.bytes_per_line);
      std::uint8_t* out = dst + std::size_t(y) * dst_stride;
      for (int x = 0; x < width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, src + std::size_t(x) * 4, 4);
        pixel &= 0x00FFFFFF;
        std::memcpy(out + std::size_t(x) * 4, &pixel, 4);
      }
    }
    return;
  }
  // Any other depth or layout (16-bit screens, other channel orders).
  XImage& readable = const_cast<XImage&>(image);  // XGetPixel takes non-const
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = dst + std::size_t(y) * dst_stride;
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(&readable, x, y);
      out[4 * x + 0] = Channel(pixel, visual.blue_mask);
      out[4 * x + 1] = Channel(pixel, visual.green_mask);
      out[4 * x + 2] = Channel(pixel, visual.red_mask);
      out[4 * x + 3] = 0;
    }
  }
}

// Reads the on-screen rectangle (x, y, width, height) through MIT-SHM.
// Null when MIT-SHM cannot be used; the caller then falls back.
XImagePtr ReadShared(Display* display, int x, int y, int width, int height) {
  CaptureState& state = State();
  if (!state.shm_allowed || state.shm_broken_on == display) return nullptr;
  if (!XShmQueryExtension(display)) {
    state.shm_broken_on = display;
    return nullptr;
  }
  const int screen = DefaultScreen(display);
  XImagePtr image(XShmCreateImage(display, DefaultVisual(display, screen),
                                  DefaultDepth(display, screen), ZPixmap, nullptr,
                                  state.buffer.Segment(), width, height));
  if (!image) return nullptr;
  const std::size_t bytes = std::size_t(image->bytes_per_line) * std::size_t(height);
  if (!state.buffer.Reserve(display, bytes)) {
    state.shm_broken_on = display;
    return nullptr;
  }
  image->data = state.buffer.Segment()->shmaddr;
  ScopedXErrorTrap trap;
  if (!XShmGetImage(display, RootWindow(display, screen), image.get(), x, y, AllPlanes) ||
      trap.Caught()) {
    state.buffer.Free();
    state.shm_broken_on = display;
    return nullptr;
  }
  return image;
}

XImagePtr ReadThroughConnection(Display* display, int x, int y, int width, int height) {
  ScopedXErrorTrap trap;
  XImagePtr image(XGetImage(display, RootWindow(display, DefaultScreen(display)), x, y,
                            static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap));
  if (trap.Caught()) return nullptr;
  return image;
}

// The root window's size now. Xlib's own record of the screen size
// (DisplayWidth, DisplayHeight) is what the server said at connection time:
// after a RandR change it is stale, and reading a rectangle it claims is on
// the screen fails with BadMatch. One round trip asks the server instead.
Size CurrentRootSize(Display* display) {
  const int screen = DefaultScreen(display);
  Window root = 0;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  if (!XGetGeometry(display, RootWindow(display, screen), &root, &x, &y, &width, &height, &border, &depth)) {
    return {DisplayWidth(display, screen), DisplayHeight(display, screen)};
  }
  return {static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace

namespace x11 {

void SetSharedMemoryAllowed(bool allowed) { State().shm_allowed = allowed; }

CaptureMethod LastCaptureMethod() { return State().last_method; }

void FreeCaptureBuffer() {
  CaptureState& state = State();
  state.buffer.Free();
  // The next connection (another application object) gets a fresh try.
  state.shm_broken_on = nullptr;
}

}  // namespace x11

Size PrimaryScreenSize() {
  // The X screen's root window: the space that captures and pointer
  // positions are measured in.
  Display* display = ToolkitDisplay();
  if (display == nullptr) return {};
  return CurrentRootSize(display);
}

Point PointerPosition() {
  Display* display = ToolkitDisplay();
  if (display == nullptr) return {};
  Window root_return = 0;
  Window child_return = 0;
  int root_x = 0;
  int root_y = 0;
  int window_x = 0;
  int window_y = 0;
  unsigned int buttons = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root_return, &child_return, &root_x,
                &root_y, &window_x, &window_y, &buttons);
  return {root_x, root_y};
}

ImageBytes CaptureScreenRect(int left, int top, int right, int bottom) {
  CaptureState& state = State();
  state.last_method = x11::CaptureMethod::kNone;

  Display* display = ToolkitDisplay();
  if (display == nullptr) return {};

  // The part of the rectangle that lies on the screen; the rest stays black.
  // The screen can change size during a recording; the rectangle keeps its own.
  const Size root = CurrentRootSize(display);
  const int screen = DefaultScreen(display);
  const std::optional<CaptureArea> capture =
      PlanCapture(left, top, right, bottom, {0, 0, root.width, root.height});
  if (!capture) return {};
  ImageBytes bmp = MakeBlackBmp32(capture->Width(), capture->Height());
  if (bmp.empty() || !capture->AnyOnScreen()) return bmp;

  const Rect& on = capture->on_screen;
  const int on_width = on.right - on.left;
  const int on_height = on.bottom - on.top;
  x11::CaptureMethod method = x11::CaptureMethod::kSharedMemory;
  XImagePtr image = ReadShared(display, on.left, on.top, on_width, on_height);
  if (!image) {
    method = x11::CaptureMethod::kGetImage;
    image = ReadThroughConnection(display, on.left, on.top, on_width, on_height);
  }
  if (!image) return {};

  CopyToBmpRows(*image, *DefaultVisual(display, screen), bmp.data() + capture->FirstOnScreenByte(),
                std::size_t(capture->Width()) * 4);
  state.last_method = method;
  return bmp;
}

ImageBytes SnapshotScreen() {
  Display* display = ToolkitDisplay();
  if (display == nullptr) return {};
  // Our own windows are unmapped once the server has our requests; the
  // programs (or the compositor) behind them redraw what they uncovered in
  // their own time, which is short but not nothing.
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  const Size size = PrimaryScreenSize();
  return CaptureScreenRect(0, 0, size.width, size.height);
}

bool TranslucencyAvailable() {
  // A compositing manager owns the selection _NET_WM_CM_S<screen> while it
  // runs; without one nothing blends a window with what lies below it.
  Display* display = ToolkitDisplay();
  if (display == nullptr) return false;
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, name.c_str(), False);
  return XGetSelectionOwner(display, selection) != None;
}

}  // namespace ostrel::platform
