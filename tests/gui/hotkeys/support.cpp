/*
 * Drives the X server from the tests and reads back what it shows. Input goes out through xdotool,
 * a separate process, while pixel and modifier reads each open and close their own X connection,
 * so neither depends on Qt's view of the screen. Waiting helpers keep the Qt event loop running,
 * which the windows here need in order to paint and count presses. The key-grabbing client keeps
 * one connection open for its whole life and shares a file-level flag with an X error handler to
 * learn whether a grab was refused.
 */
#include "support.h"

#include "support/pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ostrel::test {

// Blocks without running the event loop, so the events it causes are handled only once the caller
// pumps. A failed assertion leaves just this function; the calling test goes on, marked as failed.
void Xdotool(const QStringList& args) {
  QProcess process;
  process.start("xdotool", args);
  ASSERT_TRUE(process.waitForFinished(10000)) << "xdotool did not finish";
  ASSERT_EQ(process.exitCode(), 0) << "xdotool " << args.join(' ').toStdString() << ": "
                                   << process.readAllStandardError().toStdString();
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) { return PumpUntil(done, timeout_ms); }

void Settle(int ms) { QTest::qWait(ms); }

QColor ScreenPixel(QPoint where) {
  Display* display = XOpenDisplay(nullptr);
  // An invalid colour, which equals no real one, stands for a failed read; the same holds when no
  // image comes back.
  if (display == nullptr) return {};
  XImage* image = XGetImage(display, DefaultRootWindow(display), where.x(), where.y(), 1, 1,
                            AllPlanes, ZPixmap);
  QColor colour;
  if (image != nullptr) {
    const unsigned long pixel = XGetPixel(image, 0, 0);
    // Takes the pixel as 0xRRGGBB: 0x00FF00 gives (0, 255, 0).
    colour = QColor((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return colour;
}

SolidWindow::SolidWindow(QColor colour, QRect geometry, Stacking stacking)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint |
                           (stacking == Stacking::AlwaysOnTop ? Qt::WindowStaysOnTopHint
                                                              : Qt::WindowFlags())),
      colour_(colour) {
  setGeometry(geometry);
  // Qt no longer clears the background before painting, so paintEvent must cover the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SolidWindow::SetSquare(QRect square, QColor colour) {
  square_ = square;
  square_colour_ = colour;
  update();
}

void SolidWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colour_);
  // A default QRect is empty, so no square is drawn until SetSquare gives one.
  if (!square_.isEmpty()) painter.fillRect(square_, square_colour_);
}

void SolidWindow::mousePressEvent(QMouseEvent*) { ++presses; }

void ShowAndWait(QWidget& window) {
  window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  Settle(200);
}

}  // namespace ostrel::test

namespace ostrel::test {
namespace {
// An X error handler gets no user data, so the result has to travel through a global.
bool g_refused = false;
int RecordError(Display*, XErrorEvent* error) {
  // BadAccess is how the server reports that another client already holds the same grab.
  if (error->error_code == BadAccess) g_refused = true;
  return 0;
}
}  // namespace

struct OtherClient::Private {
  Display* display = nullptr;
};

OtherClient::OtherClient() : d_(new Private) { d_->display = XOpenDisplay(nullptr); }

OtherClient::~OtherClient() {
  if (d_->display != nullptr) XCloseDisplay(d_->display);
  delete d_;
}

// XGrabKey has no reply, so a refusal arrives later as an error event. The first XSync lets errors
// of earlier requests reach the old handler; the second waits until the server has judged this
// grab. Only then may the handler, which is process-wide, be put back and the flag read.
bool OtherClient::GrabKey(unsigned long keysym, unsigned modifiers) {
  Display* display = d_->display;
  XSync(display, False);
  g_refused = false;
  auto* previous = XSetErrorHandler(RecordError);
  XGrabKey(display, XKeysymToKeycode(display, keysym), modifiers, DefaultRootWindow(display),
           False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  XSetErrorHandler(previous);
  return !g_refused;
}

void OtherClient::UngrabAll() {
  XUngrabKey(d_->display, AnyKey, AnyModifier, DefaultRootWindow(d_->display));
  // Without this the request could sit in Xlib's buffer and the keys stay grabbed after the
  // return.
  XSync(d_->display, False);
}

unsigned ModifierState() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
  XCloseDisplay(display);
  // The low eight bits are the modifiers, the higher ones mouse buttons: 0x114 (button 1, Mod2,
  // Control) becomes 0x14.
  return mask & 0xFF;
}

}  // namespace ostrel::test
