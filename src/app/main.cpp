// Ostrel Gif Maker: records a rectangle of the screen as an animated GIF.
#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/application.h"

int main(int argc, char** argv) {
  ostrel::platform::Application application(argc, argv);
  ostrel::app::AppState state;
  ostrel::app::MainWindow main_window(state);
  main_window.Load();
  application.RunUntilDestroyed(main_window);
  return 0;
}
