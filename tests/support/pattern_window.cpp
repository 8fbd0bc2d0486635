// A window of known content that changes on a schedule, for end-to-end
// recordings:   patternwindow X Y WIDTH HEIGHT PERIOD_MS [COLOUR...]
// It shows the colours (red, green and blue unless given, as #rrggbb) in
// turn, one colour per period.
#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
  window.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  QStringList colours = {"#ff0000", "#00ff00", "#0000ff"};
  if (argc > 6) {
    colours.clear();
    for (int i = 6; i < argc; ++i) colours << argv[i];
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
