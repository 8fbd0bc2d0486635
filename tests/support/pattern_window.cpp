// A window of known content that changes on a schedule, for end-to-end
// recordings:   patternwindow X Y WIDTH HEIGHT PERIOD_MS [framed]
// It shows red, green and blue in turn, one colour per period. By default it
// stays above everything, unmanaged; "framed" makes it an ordinary window
// the window manager frames and stacks like any other.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) return 2;
  const bool framed = argc == 7 && QString(argv[6]) == "framed";
  QApplication app(argc, argv);
  QWidget window;
  if (!framed) {
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
  }
  window.setWindowTitle("pattern");
  window.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  const char* colours[] = {"#ff0000", "#00ff00", "#0000ff"};
  int next = 0;
  auto paint = [&] {
    window.setStyleSheet(QString("background: %1").arg(colours[next]));
    next = (next + 1) % 3;
  };
  paint();
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, paint);
  timer.start(std::atoi(argv[5]));
  window.show();
  return app.exec();
}
