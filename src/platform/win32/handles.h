#pragma once
// Owners of the GDI and kernel handles the user-interface files create.
// Each frees its handle once; copies are deleted, moves hand the handle on.
#include <windows.h>

#include <utility>

namespace ostrel::platform {

template <typename Handle, auto Free, auto kNone = nullptr>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, Handle(kNone))) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, Handle(kNone)));
    return *this;
  }
  ~UniqueHandle() { reset(); }

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Handle(kNone); }
  void reset(Handle handle = Handle(kNone)) {
    if (handle_ != Handle(kNone)) Free(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = Handle(kNone);
};

inline void FreeGdiObject(HGDIOBJ object) { DeleteObject(object); }
inline void FreeMemoryDc(HDC dc) { DeleteDC(dc); }
inline void FreeIcon(HICON icon) { DestroyIcon(icon); }
inline void FreeKernelHandle(HANDLE handle) { CloseHandle(handle); }

using UniqueBitmap = UniqueHandle<HBITMAP, FreeGdiObject>;
using UniqueBrush = UniqueHandle<HBRUSH, FreeGdiObject>;
using UniqueFont = UniqueHandle<HFONT, FreeGdiObject>;
using UniqueMemoryDc = UniqueHandle<HDC, FreeMemoryDc>;
using UniqueIcon = UniqueHandle<HICON, FreeIcon>;
using UniqueKernelHandle = UniqueHandle<HANDLE, FreeKernelHandle>;

// Selects an object into a DC for one scope and puts the previous one back.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  ~SelectedObject() { SelectObject(dc_, previous_); }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace ostrel::platform
