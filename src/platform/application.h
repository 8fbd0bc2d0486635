#pragma once
// The toolkit's application object and the event loop.
#include <memory>
#include <string>

namespace ostrel::platform {

class Form;
struct NativeApplication;

class Application {
 public:
  // Why the user interface cannot start here (no display to connect to), as
  // one line that tells the user what to do; empty when it can. Call it
  // before constructing the application: the toolkit ends the process when
  // it finds no display. Looks at the same arguments the toolkit reads.
  static std::string StartProblem(int argc, char** argv);

  // argc must outlive the application object. Says once on stderr when the
  // display lacks something that makes the program slower or plainer.
  Application(int& argc, char** argv);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  // Runs the event loop until `main_form` is destroyed.
  void RunUntilDestroyed(Form& main_form);

 private:
  std::unique_ptr<NativeApplication> native_;
};

// Dispatches every event waiting in the GUI thread's queue, then returns.
void ProcessPendingEvents();

// The toolkit and the version the program was built with, e.g. "Qt 6.4.2".
std::string ToolkitVersion();

}  // namespace ostrel::platform
