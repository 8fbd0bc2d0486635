#pragma once
// Base of every window and control. The backend defines NativeWidget; code
// outside the backend only holds it through this class.
#include <memory>
#include <string>

#include "platform/geometry.h"

namespace ostrel::platform {

struct NativeWidget;  // defined by the backend

class Widget {
 public:
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;
  virtual ~Widget();

  // All of these are harmless no-ops once the native widget is gone
  // (its form was destroyed).
  void SetEnabled(bool enabled);
  bool IsEnabled() const;
  void SetVisible(bool visible);
  bool IsVisible() const;
  // Position relative to the parent's client area (controls) or the screen
  // (forms: the top-left corner of the whole window, frame included).
  Bounds GetBounds() const;
  void SetBounds(Bounds bounds);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // True while the native widget exists.
  bool Exists() const;

  NativeWidget& Native() const { return *native_; }

 protected:
  explicit Widget(std::unique_ptr<NativeWidget> native);

 private:
  std::unique_ptr<NativeWidget> native_;
};

}  // namespace ostrel::platform
