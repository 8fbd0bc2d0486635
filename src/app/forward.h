#pragma once
// The program's shared state and main window, by name only: for the headers
// of the forms and handlers that are handed them.
namespace ostrel::app {
struct AppState;
class MainWindow;
}  // namespace ostrel::app
