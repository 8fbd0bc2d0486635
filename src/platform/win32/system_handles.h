#pragma once
// Owners of the handles the system services use beyond the GDI ones of
// handles.h: each frees its handle once, and none can be copied.
#include <windows.h>

#include <memory>
#include <type_traits>

#include "platform/win32/handles.h"

namespace ostrel::platform {

inline void FreeRegistryKey(HKEY key) { RegCloseKey(key); }

// A region, with release() for SetWindowRgn, which takes it over.
struct RegionDeleter {
  void operator()(HRGN region) const { DeleteObject(region); }
};
using UniqueRegion = std::unique_ptr<std::remove_pointer_t<HRGN>, RegionDeleter>;
using UniqueRegistryKey = UniqueHandle<HKEY, FreeRegistryKey>;

// A window's device context from GetDC (the screen's for no window), given
// back with ReleaseDC.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() {
    if (dc_ != nullptr) ReleaseDC(window_, dc_);
  }
  HDC get() const { return dc_; }

 private:
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
};

// A COM interface pointer, released once.
template <typename Interface>
class ComOwner {
 public:
  ComOwner() = default;
  ComOwner(const ComOwner&) = delete;
  ComOwner& operator=(const ComOwner&) = delete;
  ~ComOwner() { Reset(); }

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For functions that hand out a new reference through an out parameter.
  Interface** out() {
    Reset();
    return &pointer_;
  }

 private:
  void Reset() {
    if (pointer_ != nullptr) pointer_->Release();
    pointer_ = nullptr;
  }

  Interface* pointer_ = nullptr;
};

}  // namespace ostrel::platform
