// The form tests' probes on Linux: the X server through a connection of our
// own, and pointer input from xdotool, another client.
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <string>

#include "gui/platform/backend_probe.h"
#include "platform/qt/native_widget.h"
#include "support/x11_helpers.h"

namespace ostrel::test::probe {

namespace {
// Waits for xdotool to exit, so successive pointer calls reach the server in order. The event loop
// stands still meanwhile; the form sees the input when the test next pumps.
bool Xdotool(const QStringList& args) { return QProcess::execute("xdotool", args) == 0; }
QString Number(int value) { return QString::number(value); }
}  // namespace

// Events are processed between the checks of `done`, so a condition that depends on a handler can
// become true.
bool PumpUntil(const std::function<bool()>& done, int limit_ms) { return QTest::qWaitFor(done, limit_ms); }

void PumpFor(int duration_ms) { QTest::qWait(duration_ms); }

bool IsShownOnScreen(platform::WindowHandle window) { return test::IsShownOnScreen(window); }

bool WindowExists(platform::WindowHandle window) { return test::WindowExists(window); }

platform::Point WindowOrigin(platform::WindowHandle window) {
  platform::Point origin;
  test::WindowOrigin(window, origin.x, origin.y);
  return origin;
}

void MoveWindowExternally(platform::WindowHandle window, platform::Point to) {
  test::MoveWindowExternally(window, to.x, to.y);
}

void RequestClose(platform::WindowHandle window) { test::RequestClose(window); }

// Asks the widget for its cursor instead of looking at the screen, so the pointer need not be over
// the form.
bool ShowsHandCursor(platform::Form& form) {
  return platform::QtWidgetOf(form)->cursor().shape() == Qt::PointingHandCursor;
}

void PointerMoveTo(platform::Point screen) { Xdotool({"mousemove", Number(screen.x), Number(screen.y)}); }
// The button stays down after xdotool exits, so moves can follow before PointerRelease lets it go.
void PointerPress() { Xdotool({"mousedown", "1"}); }
void PointerRelease() { Xdotool({"mouseup", "1"}); }

}  // namespace ostrel::test::probe
