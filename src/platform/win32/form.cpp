#include "platform/form.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/layered.h"
#include "platform/win32/message_loop.h"
#include "platform/win32/native_widget.h"
#include "platform/win32/text.h"
#include "platform/win32/timers.h"
#include "platform/window_procedure.h"

namespace ostrel::platform {

namespace {

struct FormWindow : NativeWidget {
  Form* form = nullptr;  // null while the Form is being built and once it is destroyed
  FrameStyle frame = FrameStyle::FixedDialog;
  bool shown_on_load = true;
  std::optional<Colour> background;
  CursorShape cursor = CursorShape::Arrow;
  // Loops (modal loads, the main loop) that end when the window goes.
  std::vector<std::shared_ptr<bool>> waiting_loops;
  // Windows a modal load disabled, enabled again when it ends.
  std::vector<HWND> disabled_by_modal;
  // The control that had the keyboard when the window was last deactivated.
  HWND focused_control = nullptr;
  // Shown while its full-screen owner was still hidden: shown with the owner.
  bool shown_with_owner = false;

  std::optional<Colour> Background() const override {
    if (background) return background;
    // A form is where the search for a background ends.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    return Colour{GetRValue(face), GetGValue(face), GetBValue(face)};
  }

  bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
  void Destroyed(HWND former) override;

  void EndWaitingLoops() {
    for (const std::shared_ptr<bool>& done : waiting_loops) *done = true;
    waiting_loops.clear();
    WakeMessageLoop();
  }

  void DisableOthersForModal();
  void EnableAfterModal() {
    for (HWND window : disabled_by_modal) {
      if (IsWindow(window)) EnableWindow(window, TRUE);
    }
    disabled_by_modal.clear();
  }

  void ShowAsDesigned();
  void RaiseOwnedWindows();
};

bool FormWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_CLOSE:
      // The user (or the system) closing the window unloads the form.
      if (form != nullptr) form->Destroy();
      return true;
    case WM_WINDOWPOSCHANGED: {
      const auto* position = reinterpret_cast<const WINDOWPOS*>(lparam);
      // A minimised window is parked far off-screen: not a move of the form.
      if ((position->flags & SWP_NOMOVE) == 0 && form != nullptr && !IsIconic(hwnd)) {
        form->NotifyPositionObserved({position->x, position->y});
      }
      return false;  // DefWindowProc still sends WM_MOVE and WM_SIZE
    }
    case WM_ERASEBKGND:
      result = EraseBackground(hwnd, wparam);
      return true;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wparam) != hwnd || LOWORD(lparam) != HTCLIENT) return false;
      SetCursor(SystemCursor(cursor));
      result = TRUE;
      return true;
    case WM_ACTIVATE:
      // As a dialog does: the keyboard goes back to the control that had it,
      // or to the first one Tab reaches.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        focused_control = focus != nullptr && IsChild(hwnd, focus) ? focus : nullptr;
      } else if (HIWORD(wparam) == 0) {
        HWND control = focused_control != nullptr && IsChild(hwnd, focused_control)
                           ? focused_control
                           : GetNextDlgTabItem(hwnd, nullptr, FALSE);
        if (control != nullptr) {
          SetFocus(control);
          return true;
        }
      }
      return false;
    case WM_MOUSEACTIVATE:
      if (frame != FrameStyle::Floating) return false;
      result = MA_NOACTIVATE;
      return true;
    case WM_LBUTTONDOWN:
      // Moves and the release come here until the release, wherever the
      // pointer goes.
      SetCapture(hwnd);
      if (form != nullptr && form->OnLeftButtonDown) form->OnLeftButtonDown(PointOfLParam(lparam));
      return true;
    case WM_MOUSEMOVE:
      if (form != nullptr && form->OnMouseMove) form->OnMouseMove(PointOfLParam(lparam));
      return true;
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd) ReleaseCapture();
      if (form != nullptr && form->OnLeftButtonUp) form->OnLeftButtonUp(PointOfLParam(lparam));
      return true;
    case WM_HOTKEY:
      result = DispatchWindowMessage(ToWindowHandle(hwnd), kHotkeyMessage, wparam, lparam);
      return true;
    case WM_TIMER:
      DeliverTimerTick(hwnd, wparam);
      return true;
    default:
      return false;
  }
}

void FormWindow::Destroyed(HWND former) {
  StopTimersOf(former);
  ForgetExtendedStyle(ToWindowHandle(former));
  EnableAfterModal();
  EndWaitingLoops();
  // Gone without Destroy() (the system took it): the form still unloads.
  if (form != nullptr && !form->IsDestroyed()) form->Destroy();
}

void FormWindow::DisableOthersForModal() {
  struct Search {
    HWND modal;
    std::vector<HWND>* disabled;
  } search{hwnd, &disabled_by_modal};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (window == s->modal || NativeOf(window) == nullptr || !IsWindowEnabled(window)) return TRUE;
        // Windows the modal one owns (directly or further down) stay usable.
        for (HWND owner = GetWindow(window, GW_OWNER); owner != nullptr; owner = GetWindow(owner, GW_OWNER)) {
          if (owner == s->modal) return TRUE;
        }
        EnableWindow(window, FALSE);
        s->disabled->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
}

void FormWindow::ShowAsDesigned() {
  // A window manager gives the keyboard to the window mapped last and keeps
  // the active full-screen window above all others, the windows it owns
  // too. A window owned by a full-screen window that is not up yet (one its
  // created handler loads) waits for it: shown before it, it would end up
  // under it, out of sight and without the keyboard.
  HWND owner_hwnd = GetWindow(hwnd, GW_OWNER);
  if (auto* owner = owner_hwnd != nullptr ? dynamic_cast<FormWindow*>(NativeOf(owner_hwnd)) : nullptr;
      owner != nullptr && owner->frame == FrameStyle::FullScreen && !IsWindowVisible(owner->hwnd)) {
    shown_with_owner = true;
    return;
  }
  shown_with_owner = false;
  switch (frame) {
    case FrameStyle::FullScreen:
      // Above every other window, panels and taskbar too.
      SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                   SWP_SHOWWINDOW);
      SetForegroundWindow(hwnd);
      break;
    case FrameStyle::Floating:
      ShowWindow(hwnd, SW_SHOWNOACTIVATE);
      break;
    case FrameStyle::FixedDialog:
    case FrameStyle::Borderless:
      ShowWindow(hwnd, SW_SHOW);
      break;
  }
  RaiseOwnedWindows();
}

void FormWindow::RaiseOwnedWindows() {
  // Owned windows stay above their owner, even when the owner is shown
  // after them (a created handler may load the windows it owns). Windows
  // keeps that order itself; restacking them says so to an X server too.
  struct Search {
    HWND owner;
    HWND activatable = nullptr;
    std::vector<FormWindow*> waiting;
  } search{hwnd, nullptr, {}};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        // Only our own: the system's helper windows (the input method's)
        // must be left where they are.
        if (GetWindow(window, GW_OWNER) != s->owner || NativeOf(window) == nullptr) return TRUE;
        if (auto* form = dynamic_cast<FormWindow*>(NativeOf(window)); form != nullptr && form->shown_with_owner) {
          s->waiting.push_back(form);
          return TRUE;
        }
        if (!IsWindowVisible(window)) return TRUE;
        const LONG ex_style = GetWindowLongW(window, GWL_EXSTYLE);
        SetWindowPos(window, (ex_style & WS_EX_TOPMOST) != 0 ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if ((ex_style & WS_EX_NOACTIVATE) == 0) s->activatable = window;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  // Mapped after their owner, they come above it and take the keyboard.
  for (FormWindow* form : search.waiting) form->ShowAsDesigned();
  if (!search.waiting.empty()) return;
  // A window manager keeps the active full-screen window above all others,
  // its owned windows too: the owned window that takes input is activated
  // instead, as a dialog over its owner would be.
  if (frame == FrameStyle::FullScreen && search.activatable != nullptr) SetForegroundWindow(search.activatable);
}

FormWindow* FormWindowOf(const Form& form) { return NativeAs<FormWindow>(form); }

DWORD StyleOf(FrameStyle frame) {
  switch (frame) {
    case FrameStyle::FixedDialog:
      return WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    case FrameStyle::Borderless:
    case FrameStyle::FullScreen:
    case FrameStyle::Floating:
      break;
  }
  return WS_POPUP | WS_CLIPCHILDREN;
}

DWORD ExtendedStyleOf(const FormDesign& design) {
  DWORD style = 0;
  if (design.frame == FrameStyle::FullScreen) style |= WS_EX_TOPMOST;
  if (design.frame == FrameStyle::Floating) style |= WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
  if (design.taskbar == TaskbarEntry::Hidden) style |= WS_EX_TOOLWINDOW;
  // Tab moves into group boxes too.
  return style | WS_EX_CONTROLPARENT;
}

// The whole window's size for a client area of `client` with the window's
// current frame, at the window's own DPI.
SIZE OuterSize(HWND hwnd, Size client) {
  RECT rect{0, 0, client.width, client.height};
  AdjustWindowRectExForDpi(&rect, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)), GetDpiForWindow(hwnd));
  return {rect.right - rect.left, rect.bottom - rect.top};
}

void ResizeToClient(HWND hwnd, Size client) {
  const SIZE outer = OuterSize(hwnd, client);
  SetWindowPos(hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::unique_ptr<NativeWidget> MakeFormWindow(const FormDesign& design, Form* owner) {
  auto window = std::make_unique<FormWindow>();
  window->frame = design.frame;
  window->shown_on_load = design.on_load == InitialVisibility::Shown;
  window->background = design.background;
  window->cursor = design.cursor;
  HWND owner_window = owner != nullptr ? HwndOf(*owner) : nullptr;
  HWND hwnd = CreateOwnWindow(*window, kFormClass, ExtendedStyleOf(design), StyleOf(design.frame),
                              Widen(design.caption),
                              {design.position.x, design.position.y, design.client_size.width,
                               design.client_size.height},
                              owner_window);
  if (hwnd != nullptr) ResizeToClient(hwnd, design.client_size);
  return window;
}

}  // namespace

Form::Form(const FormDesign& design, Form* owner)
    : Widget(MakeFormWindow(design, owner)), owner_(owner), last_position_(design.position) {
  // Messages reach the Form only now that it is whole.
  FormWindowOf(*this)->form = this;
  last_position_ = Position();
  if (owner_) owner_->AdoptOwned(this);
}

void Form::Load(Modality modality) {
  if (loaded_ || destroyed_) return;
  loaded_ = true;
  if (OnCreated) OnCreated();
  if (destroyed_) return;  // the created handler may unload the form at once
  FormWindow* window = FormWindowOf(*this);
  if (window->hwnd == nullptr) return;
  if (modality == Modality::Modeless) {
    if (window->shown_on_load) window->ShowAsDesigned();
    return;
  }
  // A full-screen window covers the program's other windows anyway.
  if (window->frame != FrameStyle::FullScreen) window->DisableOthersForModal();
  if (window->shown_on_load) window->ShowAsDesigned();
  // The flag outlives this object, which a handler may delete meanwhile.
  const auto done = std::make_shared<bool>(false);
  window->waiting_loops.push_back(done);
  RunMessageLoopUntil(*done);
}

void Form::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (OnAboutToBeDestroyed) OnAboutToBeDestroyed();
  // Owned forms go after our own handler, each running its own handlers.
  const std::vector<Form*> owned = owned_;
  for (Form* form : owned) form->Destroy();
  FormWindow* window = FormWindowOf(*this);
  window->form = nullptr;
  // Before the window goes, so the activation passes back to them.
  window->EnableAfterModal();
  if (window->hwnd != nullptr) {
    DestroyWindow(window->hwnd);  // Destroyed() ends the waiting loops
  } else {
    window->EndWaitingLoops();
  }
}

void Form::Show() {
  if (!IsLoaded()) return;
  if (FormWindowOf(*this)->hwnd != nullptr) FormWindowOf(*this)->ShowAsDesigned();
}

void Form::Hide() {
  FormWindowOf(*this)->shown_with_owner = false;
  if (HWND hwnd = HwndOf(*this)) ShowWindow(hwnd, SW_HIDE);
}

void Form::Minimise() {
  if (!IsLoaded()) return;
  if (HWND hwnd = HwndOf(*this)) ShowWindow(hwnd, SW_MINIMIZE);
}

bool Form::IsMinimised() const {
  HWND hwnd = HwndOf(*this);
  return hwnd != nullptr && IsIconic(hwnd);
}

void Form::ShowCentred() {
  if (!IsLoaded()) return;
  HWND hwnd = HwndOf(*this);
  if (hwnd == nullptr) return;
  ShowWindow(hwnd, IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  MoveTo({(GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2});
  SetForegroundWindow(hwnd);
}

void Form::SetAlwaysOnTop(bool on_top) {
  if (HWND hwnd = HwndOf(*this)) {
    SetWindowPos(hwnd, on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

bool Form::IsAlwaysOnTop() const {
  HWND hwnd = HwndOf(*this);
  return hwnd != nullptr && (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

Point Form::Position() const {
  HWND hwnd = HwndOf(*this);
  RECT outer{};
  if (hwnd == nullptr || IsIconic(hwnd) || !GetWindowRect(hwnd, &outer)) return last_position_;
  return {outer.left, outer.top};
}

void Form::MoveTo(Point position) {
  HWND hwnd = HwndOf(*this);
  if (hwnd == nullptr) return;
  // WM_WINDOWPOSCHANGED reports the move from inside this call.
  SetWindowPos(hwnd, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::SetBackgroundColour(Colour colour) {
  FormWindow* window = FormWindowOf(*this);
  window->background = colour;
  if (window->hwnd != nullptr) RedrawWindow(window->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Form::Repaint() {
  if (HWND hwnd = HwndOf(*this)) {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
}

Size Form::ClientSize() const {
  HWND hwnd = HwndOf(*this);
  RECT client{};
  if (hwnd == nullptr || !GetClientRect(hwnd, &client)) return {};
  return {client.right, client.bottom};
}

void Form::ResizeClient(Size size) {
  if (HWND hwnd = HwndOf(*this)) ResizeToClient(hwnd, size);
}

WindowHandle Form::SystemHandle() const { return ToWindowHandle(HwndOf(*this)); }

}  // namespace ostrel::platform
