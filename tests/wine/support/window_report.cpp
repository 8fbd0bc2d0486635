// Describes a top-level window and its visible controls as another program
// sees them through user32, for the end-to-end tests under Wine (Wine draws
// controls inside the X window, so no X tool can see them):
//
//   window_report.exe CAPTION
//
// prints one line for the window, then one per visible control, in UTF-8:
//   window|client WxH|fixed or sizable
//   KIND|X,Y,W,H|TEXT|STATE
// with the control's place in the window's client coordinates, KIND one of
// push, check, radio, group, label, slider (or the class name), and STATE
// "enabled"/"disabled", plus "ticked"/"unticked" for check boxes and radio
// buttons and "MIN..MAX@POS" for sliders. Exit status 1 when no window has
// that caption.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

void Print(const std::string& line) {
  const std::string out = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
}

std::string Describe(HWND top, HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, top, reinterpret_cast<POINT*>(&rect), 2);
  const std::wstring cls = ClassOf(control);
  const LONG style = GetWindowLongW(control, GWL_STYLE);
  std::string kind = Utf8(cls);
  std::string state = IsWindowEnabled(control) ? "enabled" : "disabled";
  if (lstrcmpiW(cls.c_str(), L"Button") == 0) {
    switch (style & BS_TYPEMASK) {
      case BS_GROUPBOX: kind = "group"; break;
      case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE: kind = "check"; break;
      case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: kind = "radio"; break;
      default: kind = "push"; break;
    }
    if (kind == "check" || kind == "radio") {
      state += SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? " ticked" : " unticked";
    }
  } else if (lstrcmpiW(cls.c_str(), L"Static") == 0) {
    kind = "label";
  } else if (lstrcmpiW(cls.c_str(), TRACKBAR_CLASSW) == 0) {
    kind = "slider";
    state += " " + std::to_string(SendMessageW(control, TBM_GETRANGEMIN, 0, 0)) + ".." +
             std::to_string(SendMessageW(control, TBM_GETRANGEMAX, 0, 0)) + "@" +
             std::to_string(SendMessageW(control, TBM_GETPOS, 0, 0));
  }
  return kind + "|" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.right - rect.left) + "," + std::to_string(rect.bottom - rect.top) + "|" +
         Utf8(TextOf(control)) + "|" + state;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    Print("usage: window_report.exe CAPTION");
    return 2;
  }
  HWND top = FindWindowW(nullptr, argv[1]);
  if (top == nullptr) return 1;
  RECT client{};
  GetClientRect(top, &client);
  const LONG style = GetWindowLongW(top, GWL_STYLE);
  Print("window|client " + std::to_string(client.right) + "x" + std::to_string(client.bottom) + "|" +
        ((style & WS_THICKFRAME) ? "sizable" : "fixed"));
  std::vector<HWND> controls;
  EnumChildWindows(
      top,
      [](HWND child, LPARAM found) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  for (HWND control : controls) {
    if (IsWindowVisible(control)) Print(Describe(top, control));
  }
  return 0;
}
