#pragma once
// Helpers for driving and observing a real X server from the tests.
#include <QColor>
#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace ostrel::test {

// Runs xdotool with the arguments and waits for it (fails the test if it fails).
void Xdotool(const QStringList& args);

// Processes events until `done` holds or `timeout_ms` passes; returns `done()`.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 20000);

// Processes events for `ms` milliseconds.
void Settle(int ms);

// The colour of a screen pixel as shown on the root window (after compositing),
// read through a connection of its own.
QColor ScreenPixel(QPoint where);

// A borderless top-level window filled with one colour that counts the mouse
// presses it receives. An optional inner square can be painted in another colour.
enum class Stacking { Normal, AlwaysOnTop };

class SolidWindow : public QWidget {
 public:
  SolidWindow(QColor colour, QRect geometry, Stacking stacking = Stacking::Normal);
  void SetSquare(QRect square, QColor colour);
  int presses = 0;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  QColor colour_;
  QRect square_;
  QColor square_colour_;
};

// Shows the window and waits until it is mapped and painted.
void ShowAndWait(QWidget& window);

}  // namespace ostrel::test

namespace ostrel::test {

// A second X client, to hold key grabs the way another program would.
class OtherClient {
 public:
  OtherClient();
  ~OtherClient();
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;
  // Grabs the key (an X keysym) with exactly these X modifier bits; false if refused.
  bool GrabKey(unsigned long keysym, unsigned modifiers);
  void UngrabAll();

 private:
  struct Private;
  Private* d_;
};

// The X modifier bits currently set (Shift 1, Lock 2, Control 4, Mod1 8, Mod2 16, ...).
unsigned ModifierState();

}  // namespace ostrel::test
