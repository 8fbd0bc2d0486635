/*
 * Carries out a widget's generic operations directly on its window, which stays the sole holder of
 * this state: nothing is cached here. Each call fetches the HWND afresh from the owned
 * NativeWidget; once that is null, setters do nothing and getters answer false or empty.
 */
#include "platform/widget.h"

#include "platform/win32/native_widget.h"
#include "platform/win32/text.h"

namespace ostrel::platform {

Widget::Widget(std::unique_ptr<NativeWidget> native) : native_(std::move(native)) {}

// The NativeWidget's destructor destroys the window (and its children).
Widget::~Widget() = default;

void Widget::SetEnabled(bool enabled) {
  if (HWND hwnd = HwndOf(*this)) EnableWindow(hwnd, enabled ? TRUE : FALSE);
}

bool Widget::IsEnabled() const {
  HWND hwnd = HwndOf(*this);
  return hwnd != nullptr && IsWindowEnabled(hwnd);
}

void Widget::SetVisible(bool visible) {
  HWND hwnd = HwndOf(*this);
  if (hwnd == nullptr) return;
  // SW_SHOW would activate the window, so one styled WS_EX_NOACTIVATE is shown without taking the
  // focus.
  const bool never_active = (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE) != 0;
  ShowWindow(hwnd, !visible ? SW_HIDE : never_active ? SW_SHOWNA : SW_SHOW);
}

bool Widget::IsVisible() const {
  HWND hwnd = HwndOf(*this);
  // False also while an ancestor is hidden, whatever was last set here.
  return hwnd != nullptr && IsWindowVisible(hwnd);
}

Bounds Widget::GetBounds() const {
  HWND hwnd = HwndOf(*this);
  RECT rect{};
  if (hwnd == nullptr || !GetWindowRect(hwnd, &rect)) return {};
  // Children are converted to the parent's client coordinates, as SetBounds expects: screen left
  // 112 with the parent's client area at 100 gives 12. Other windows stay in screen coordinates.
  if ((GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) != 0) {
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
  }
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void Widget::SetBounds(Bounds bounds) {
  if (HWND hwnd = HwndOf(*this)) {
    SetWindowPos(hwnd, nullptr, bounds.left, bounds.top, bounds.width, bounds.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

std::string Widget::Caption() const {
  HWND hwnd = HwndOf(*this);
  if (hwnd == nullptr) return {};
  // One extra for the terminating zero; the resize then trims to the count actually copied, which
  // excludes it.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return Narrow(text);
}

void Widget::SetCaption(const std::string& caption) {
  if (HWND hwnd = HwndOf(*this)) SetWindowTextW(hwnd, Widen(caption).c_str());
}

bool Widget::Exists() const { return HwndOf(*this) != nullptr; }

}  // namespace ostrel::platform
