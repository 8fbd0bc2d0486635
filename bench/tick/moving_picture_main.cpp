// tickpicture: the moving picture in a process of its own, so that painting
// it costs the recorder's GUI thread nothing. Shows the picture over the
// whole screen and moves it one step every --interval-ms (default 40 ms);
// prints "ready" once the first frame is on the screen. Runs until killed.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>

#include "moving_picture.h"

int main(int argc, char** argv) {
  int interval_ms = 40;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--interval-ms") == 0) interval_ms = std::max(1, std::stoi(argv[i + 1]));
  }
  QApplication application(argc, argv);
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  ostrel::bench::MovingPictureWindow window(screen);
  window.show();
  window.ShowStep(0);
  QApplication::processEvents();
  QApplication::sync();
  std::printf("ready\n");
  std::fflush(stdout);

  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &window, [&window] { window.ShowStep(window.Step() + 1); });
  timer.start(interval_ms);
  return application.exec();
}
