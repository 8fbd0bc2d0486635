#pragma once
// What a platform Widget holds on this backend: its HWND, and the handling
// of the messages that window (or its parent, on its behalf) receives.
//
// Our own windows (forms, canvases, boards) use window classes whose
// procedure forwards to the NativeWidget; the system's controls are
// subclassed for the same. Notifications a control sends its parent
// (WM_COMMAND, WM_HSCROLL, WM_CTLCOLOR*) come back to the control's own
// NativeWidget, whoever the parent is: a group box forwards them too.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/widget.h"

namespace ostrel::platform {

struct NativeWidget {
  NativeWidget() = default;
  NativeWidget(const NativeWidget&) = delete;
  NativeWidget& operator=(const NativeWidget&) = delete;
  // Destroys the window if it still exists.
  virtual ~NativeWidget();

  // A message to this window. True when handled, with `result` set.
  virtual bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
  // A notification the parent received from this window. True when handled.
  virtual bool HandleNotification(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
  // The window is going (WM_NCDESTROY); hwnd is already null.
  virtual void Destroyed(HWND former) { (void)former; }
  // The fill behind this window's children; null: the parent's.
  virtual std::optional<Colour> Background() const { return std::nullopt; }

  HWND hwnd = nullptr;
};

inline HWND HwndOf(const Widget& widget) { return widget.Native().hwnd; }
inline WindowHandle ToWindowHandle(HWND hwnd) {
  return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(hwnd));
}
inline HWND ToHwnd(WindowHandle handle) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle)); }
inline COLORREF ToColorref(Colour c) { return RGB(c.red, c.green, c.blue); }
inline Point PointOfLParam(LPARAM lparam) {
  // Signed: with the mouse captured, positions left of or above the client
  // area are negative.
  return {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
}

// The window classes of our own windows (registered once, with the common
// controls initialised first).
inline constexpr wchar_t kFormClass[] = L"OstrelGifMakerForm";
inline constexpr wchar_t kSurfaceClass[] = L"OstrelGifMakerSurface";
inline constexpr wchar_t kBoardClass[] = L"OstrelGifMakerBoard";
void EnsureWindowClasses();

// Creates a window of one of our classes for `native`.
HWND CreateOwnWindow(NativeWidget& native, const wchar_t* window_class, DWORD ex_style, DWORD style,
                     const std::wstring& caption, Bounds bounds, HWND parent);
// Creates a system control as a child of `parent` and subclasses it for `native`.
HWND CreateControl(NativeWidget& native, const wchar_t* window_class, DWORD style, const std::wstring& caption,
                   Bounds bounds, Widget& parent);

// The NativeWidget of a window of ours (null for any other window).
NativeWidget* NativeOf(HWND hwnd);

// Hands the notifications a window received from a child to the child.
bool ForwardToChild(HWND parent, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

// The colour behind `hwnd`'s children: its own or its nearest ancestor's.
Colour BackgroundColourOf(HWND hwnd);
// A brush of that colour, kept until the colour changes.
HBRUSH BackgroundBrushOf(HWND hwnd);
// Answers WM_ERASEBKGND: fills the client area with that colour.
LRESULT EraseBackground(HWND hwnd, WPARAM dc);

// The font every control is drawn with.
HFONT DialogFont();

HCURSOR SystemCursor(CursorShape shape);

template <typename T>
T* NativeAs(const Widget& widget) {
  return static_cast<T*>(&widget.Native());
}

}  // namespace ostrel::platform
