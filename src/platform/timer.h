#pragma once
// A repeating timer whose period can change at run time; 0 stops it.
#include <functional>
#include <memory>

namespace ostrel::platform {

class Form;
struct NativeTimer;

class Timer {
 public:
  // The timer is a member of its form: it stops for good when the form is
  // destroyed.
  Timer(Form& owner, int period_ms);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();

  void SetPeriod(int period_ms);  // 0 (or less) stops the timer
  int Period() const;

  std::function<void()> OnTick;

 private:
  std::unique_ptr<NativeTimer> native_;
};

}  // namespace ostrel::platform
