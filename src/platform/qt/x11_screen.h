#pragma once
// Knobs of the X11 screen capture that tests and the benchmark use to reach
// both capture paths. The program itself never calls these.

namespace ostrel::platform::x11 {

enum class CaptureMethod {
  kNone,          // nothing was read from the server (empty or off-screen)
  kSharedMemory,  // XShmGetImage into the shared buffer
  kGetImage,      // XGetImage: pixels sent through the X connection
};

// False makes every capture use XGetImage, as on a display without MIT-SHM.
void SetSharedMemoryAllowed(bool allowed);

// How the most recent CaptureScreenRect() read its pixels.
CaptureMethod LastCaptureMethod();

// Detaches and frees the shared-memory buffer now (it is otherwise kept
// between captures and freed when the application object goes away).
// Safe to call at any time, any number of times.
void FreeCaptureBuffer();

}  // namespace ostrel::platform::x11
