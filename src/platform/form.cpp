// What every backend's Form shares: the bookkeeping of owned forms and the
// rule for reporting position changes. The native window is the backend's.
#include "platform/form.h"

#include <algorithm>

namespace ostrel::platform {

Form::~Form() {
  // The subclass is already gone: its handlers must not run now.
  OnAboutToBeDestroyed = nullptr;
  OnPositionChanged = nullptr;
  OnLeftButtonDown = nullptr;
  OnMouseMove = nullptr;
  OnLeftButtonUp = nullptr;
  Destroy();
  if (owner_) owner_->ReleaseOwned(this);
  for (Form* owned : owned_) owned->owner_ = nullptr;
}

void Form::AdoptOwned(Form* owned) { owned_.push_back(owned); }

void Form::ReleaseOwned(Form* owned) { std::erase(owned_, owned); }

void Form::NotifyPositionObserved(Point position) {
  if (position == last_position_) return;
  last_position_ = position;
  if (OnPositionChanged) OnPositionChanged();
}

}  // namespace ostrel::platform
