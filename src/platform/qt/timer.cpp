/*
 * Runs a callback periodically through a QTimer that is a child of the form's window. Qt may
 * therefore delete it before this object goes; the QPointer then reads null, SetPeriod does
 * nothing and Period gives 0.
 */
#include "platform/timer.h"

#include <QPointer>
#include <QTimer>

#include "platform/form.h"
#include "platform/qt/native_widget.h"

namespace ostrel::platform {

struct NativeTimer {
  QPointer<QTimer> timer;
  const Form* form = nullptr;
};

Timer::Timer(Form& owner, int period_ms) : native_(std::make_unique<NativeTimer>()) {
  // Parented to the form's window, so it stops and goes with the form.
  auto* timer = new QTimer(QtWidgetOf(owner));
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, timer, [this] {
    if (OnTick) OnTick();
  });
  native_->timer = timer;
  native_->form = &owner;
  SetPeriod(period_ms);
}

Timer::~Timer() { delete native_->timer.data(); }

void Timer::SetPeriod(int period_ms) {
  QTimer* timer = native_->timer.data();
  if (!timer) return;
  // Zero or less means stopped: QTimer itself would take 0 as "fire on every pass of the event
  // loop".
  if (period_ms <= 0 || native_->form->IsDestroyed()) {
    timer->stop();
    timer->setInterval(0);
  } else {
    timer->start(period_ms);
  }
}

int Timer::Period() const {
  QTimer* timer = native_->timer.data();
  return timer && timer->isActive() ? timer->interval() : 0;
}

}  // namespace ostrel::platform
