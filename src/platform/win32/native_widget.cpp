#include "platform/win32/native_widget.h"

#include <commctrl.h>

#include <map>
#include <unordered_map>

#include "platform/win32/handles.h"
#include "platform/win32/resource_ids.h"

namespace ostrel::platform {

namespace {

// Every window of ours that exists, by handle. GUI thread only.
std::unordered_map<HWND, NativeWidget*>& LiveWidgets() {
  static std::unordered_map<HWND, NativeWidget*> widgets;
  return widgets;
}

void Adopt(HWND hwnd, NativeWidget& native) {
  native.hwnd = hwnd;
  LiveWidgets()[hwnd] = &native;
}

void Forget(HWND hwnd, NativeWidget& native) {
  LiveWidgets().erase(hwnd);
  native.hwnd = nullptr;
  native.Destroyed(hwnd);
}

// One procedure for every window of our classes. After a handler has run,
// nothing here touches `native` again: the handler may have deleted it.
LRESULT CALLBACK OwnWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    if (auto* native = static_cast<NativeWidget*>(create->lpCreateParams)) Adopt(hwnd, *native);
  }
  NativeWidget* native = NativeOf(hwnd);
  if (native == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    Forget(hwnd, *native);
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  LRESULT result = 0;
  if (ForwardToChild(hwnd, message, wparam, lparam, result)) return result;
  if (native->HandleMessage(message, wparam, lparam, result)) return result;
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

constexpr UINT_PTR kControlSubclassId = 1;

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR data) {
  auto* native = reinterpret_cast<NativeWidget*>(data);
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, ControlProc, id);
    Forget(hwnd, *native);
    return DefSubclassProc(hwnd, message, wparam, lparam);
  }
  LRESULT result = 0;
  if (ForwardToChild(hwnd, message, wparam, lparam, result)) return result;
  if (native->HandleMessage(message, wparam, lparam, result)) return result;
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

void RegisterOwnClass(const wchar_t* name, UINT style) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = style;
  window_class.lpfnWndProc = OwnWindowProc;
  window_class.lpszClassName = name;
  window_class.hInstance = GetModuleHandleW(nullptr);
  // The cursor is chosen per window in WM_SETCURSOR.
  window_class.hCursor = nullptr;
  window_class.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APPICON));
  RegisterClassExW(&window_class);
}

}  // namespace

NativeWidget::~NativeWidget() {
  // Its children go with it; their NativeWidgets only lose their handles.
  if (hwnd != nullptr) DestroyWindow(hwnd);
}

bool NativeWidget::HandleMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
bool NativeWidget::HandleNotification(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void EnsureWindowClasses() {
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    RegisterOwnClass(kFormClass, 0);
    RegisterOwnClass(kSurfaceClass, 0);
    // A board reports the second press of a double-click as such.
    RegisterOwnClass(kBoardClass, CS_DBLCLKS);
    return true;
  }();
  (void)registered;
}

HWND CreateOwnWindow(NativeWidget& native, const wchar_t* window_class, DWORD ex_style, DWORD style,
                     const std::wstring& caption, Bounds bounds, HWND parent) {
  EnsureWindowClasses();
  return CreateWindowExW(ex_style, window_class, caption.c_str(), style, bounds.left, bounds.top, bounds.width,
                         bounds.height, parent, nullptr, GetModuleHandleW(nullptr), &native);
}

HWND CreateControl(NativeWidget& native, const wchar_t* window_class, DWORD style, const std::wstring& caption,
                   Bounds bounds, Widget& parent) {
  EnsureWindowClasses();
  HWND hwnd = CreateWindowExW(0, window_class, caption.c_str(), style | WS_CHILD | WS_VISIBLE, bounds.left, bounds.top,
                              bounds.width, bounds.height, HwndOf(parent), nullptr, GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) return nullptr;
  Adopt(hwnd, native);
  SetWindowSubclass(hwnd, ControlProc, kControlSubclassId, reinterpret_cast<DWORD_PTR>(&native));
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont()), FALSE);
  return hwnd;
}

NativeWidget* NativeOf(HWND hwnd) {
  const auto found = LiveWidgets().find(hwnd);
  return found == LiveWidgets().end() ? nullptr : found->second;
}

bool ForwardToChild(HWND parent, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  HWND child = nullptr;
  switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      child = reinterpret_cast<HWND>(lparam);
      break;
    case WM_NOTIFY:
      child = reinterpret_cast<const NMHDR*>(lparam)->hwndFrom;
      break;
    default:
      return false;
  }
  if (child == nullptr || child == parent) return false;
  if (NativeWidget* native = NativeOf(child); native && native->HandleNotification(message, wparam, lparam, result)) {
    return true;
  }
  if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN) {
    // Labels, boxes and sliders show the colour of what they sit on.
    SetBkColor(reinterpret_cast<HDC>(wparam), ToColorref(BackgroundColourOf(parent)));
    result = reinterpret_cast<LRESULT>(BackgroundBrushOf(parent));
    return true;
  }
  return false;
}

Colour BackgroundColourOf(HWND hwnd) {
  while (hwnd != nullptr) {
    if (NativeWidget* native = NativeOf(hwnd)) {
      if (const std::optional<Colour> colour = native->Background()) return *colour;
    }
    if ((GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) == 0) break;
    hwnd = GetParent(hwnd);
  }
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  return {GetRValue(face), GetGValue(face), GetBValue(face)};
}

HBRUSH BackgroundBrushOf(HWND hwnd) {
  // A handful of colours over the program's life: kept, never rebuilt.
  static std::map<COLORREF, UniqueBrush> brushes;
  const COLORREF colour = ToColorref(BackgroundColourOf(hwnd));
  UniqueBrush& brush = brushes[colour];
  if (!brush) brush.reset(CreateSolidBrush(colour));
  return brush.get();
}

LRESULT EraseBackground(HWND hwnd, WPARAM dc) {
  RECT client{};
  GetClientRect(hwnd, &client);
  FillRect(reinterpret_cast<HDC>(dc), &client, BackgroundBrushOf(hwnd));
  return 1;
}

namespace {

bool FontInstalled(const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(
      screen, &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) -> int {
        *reinterpret_cast<bool*>(data) = true;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

}  // namespace

HFONT DialogFont() {
  static const UniqueFont font = [] {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    LOGFONTW face{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) face = metrics.lfMessageFont;
    // The texts are Chinese: a Chinese face when there is one, so they do
    // not depend on the message font's links to other fonts.
    for (const wchar_t* chinese : {L"Microsoft YaHei UI", L"Microsoft YaHei", L"SimSun"}) {
      if (FontInstalled(chinese)) {
        lstrcpynW(face.lfFaceName, chinese, LF_FACESIZE);
        break;
      }
    }
    // 9 points at 96 dpi: the layouts are in physical pixels and are not
    // scaled, so neither is their font.
    // Asked for by the Chinese character set, so a face without those glyphs
    // (a Western system's message font) is swapped for one that has them.
    face.lfCharSet = GB2312_CHARSET;
    face.lfHeight = -12;
    face.lfWidth = 0;
    return UniqueFont(CreateFontIndirectW(&face));
  }();
  return font ? font.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

HCURSOR SystemCursor(CursorShape shape) {
  switch (shape) {
    case CursorShape::Crosshair:
      return LoadCursorW(nullptr, IDC_CROSS);
    case CursorShape::Hand:
      return LoadCursorW(nullptr, IDC_HAND);
    case CursorShape::Arrow:
      break;
  }
  return LoadCursorW(nullptr, IDC_ARROW);
}

}  // namespace ostrel::platform
