// A window of known content that changes on a schedule, for end-to-end
// recordings:   patternwindow X Y WIDTH HEIGHT PERIOD_MS [framed] [COLOUR...]
// It shows the colours (red, green and blue unless given, as #rrggbb) in
// turn, one colour per period. By default it stays above everything,
// unmanaged; "framed" makes it an ordinary window the window manager frames
// and stacks like any other.
#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const bool framed = argc > 6 && QString(argv[6]) == "framed";
  const int first_colour = framed ? 7 : 6;
  QApplication app(argc, argv);
  QWidget window;
  if (!framed) {
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
  }
  window.setWindowTitle("pattern");
  window.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  QStringList colours = {"#ff0000", "#00ff00", "#0000ff"};
  if (argc > first_colour) {
    colours.clear();
    for (int i = first_colour; i < argc; ++i) colours << argv[i];
  }
  qsizetype next = 0;
  auto paint = [&] {
    window.setStyleSheet(QString("background: %1").arg(colours[next]));
    next = (next + 1) % colours.size();
  };
  paint();
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, paint);
  timer.start(std::atoi(argv[5]));
  window.show();
  return app.exec();
}
