#pragma once
// The toolkit's application object and the event loop.
#include <memory>

namespace ostrel::platform {

class Form;
struct NativeApplication;

class Application {
 public:
  // argc must outlive the application object.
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

}  // namespace ostrel::platform
