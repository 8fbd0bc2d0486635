/*
 * Creates the controls of a window from the stock Win32 control classes and turns their
 * notifications into handler calls. Each constructor hands Widget a NativeWidget of a fitting
 * kind, fills in what state that has, and then has CreateControl make the window. Notifications
 * come back through HandleNotification, which returns true once it has dealt with one. Slider
 * positions and button marks are read from the window itself, with 0 or false when there is none.
 * The order of construction matters, because a run of radio buttons created one after another
 * forms a group.
 */
#include "platform/controls.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "platform/win32/native_widget.h"
#include "platform/win32/text.h"

namespace ostrel::platform {

namespace {

// A control that runs a handler of its Widget on one notification code.
struct ClickableControl : NativeWidget {
  // Points at the OnClicked member of the CheckBox or PushButton; while it is null or the handler
  // is empty, a click is taken but runs nothing.
  std::function<void()>* on_clicked = nullptr;

  bool HandleNotification(UINT message, WPARAM wparam, LPARAM, LRESULT& result) override {
    // The notification code sits in the high word of wparam; the low word is the control's
    // identifier.
    if (message != WM_COMMAND || HIWORD(wparam) != BN_CLICKED) return false;
    result = 0;
    // Copied: the handler may delete the control and with it the original.
    if (on_clicked != nullptr && *on_clicked) {
      const std::function<void()> handler = *on_clicked;
      handler();
    }
    // No member is touched from here on, since the handler may have deleted this object.
    return true;
  }
};

// Answers the colour query a static control sends before it paints, giving it its own text colour
// on the parent's background.
struct LabelControl : NativeWidget {
  Colour text_colour;

  bool HandleNotification(UINT message, WPARAM wparam, LPARAM, LRESULT& result) override {
    if (message != WM_CTLCOLORSTATIC) return false;
    HDC dc = reinterpret_cast<HDC>(wparam);
    SetTextColor(dc, ToColorref(text_colour));
    // This colours the cells behind the letters, and the brush returned below the rest of the
    // label, so both are taken from the same parent.
    SetBkColor(dc, ToColorref(BackgroundColourOf(GetParent(hwnd))));
    result = reinterpret_cast<LRESULT>(BackgroundBrushOf(GetParent(hwnd)));
    return true;
  }
};

// A group box paints only its frame and caption; what lies inside is the
// parent's to fill, and the parent clips its children out.
struct GroupBoxControl : NativeWidget {
  bool HandleMessage(UINT message, WPARAM wparam, LPARAM, LRESULT& result) override {
    if (message != WM_ERASEBKGND) return false;
    RECT client{};
    GetClientRect(hwnd, &client);
    FillRect(reinterpret_cast<HDC>(wparam), &client, BackgroundBrushOf(hwnd));
    // Nonzero tells the system that the background is done.
    result = 1;
    return true;
  }
};

// Turns scroll messages from the user and moves made by SetPosition() into calls of
// OnPositionChanged. Both go through Changed(), which compares with last_position, so that field
// has to follow the control.
struct SliderControl : NativeWidget {
  HorizontalSlider* slider = nullptr;
  int last_position = 0;

  bool HandleNotification(UINT message, WPARAM, LPARAM, LRESULT& result) override {
    if (message != WM_HSCROLL) return false;
    result = 0;
    // Only some scroll codes carry a position in wparam, so the control is asked instead.
    Changed(static_cast<int>(SendMessageW(hwnd, TBM_GETPOS, 0, 0)));
    return true;
  }

  // The handler runs once per change, not per notification.
  void Changed(int position) {
    // A drag from 3 to 4 may notify once for the movement and once for its end, both at 4: the
    // first runs the handler, the second stops here.
    if (position == last_position) return;
    // Stored before the handler runs, so a handler that sets the same position again returns at
    // the check above instead of recursing.
    last_position = position;
    if (slider != nullptr && slider->OnPositionChanged) {
      // Copied, so the handler may replace OnPositionChanged or delete the slider while it runs.
      const std::function<void()> handler = slider->OnPositionChanged;
      handler();
    }
  }
};

// Controls after a radio group start a group of their own, so arrow keys
// and automatic selection stay inside each group.
DWORD GroupStyle(HWND parent, bool radio) {
  // WS_GROUP marks the first control of a group. With a label, radio buttons A and B and a check
  // box created in that order, A gets the style, B gets 0 and joins A, and the check box starts
  // the next group.
  if (!radio) return WS_GROUP;
  // The new control does not exist yet, so the last child is taken as the one before it.
  HWND last = GetWindow(parent, GW_CHILD);
  if (last != nullptr) last = GetWindow(last, GW_HWNDLAST);
  // The button kind is a number in the low style bits, not a set of flags, so it is masked out and
  // compared whole.
  const bool after_radio = last != nullptr && (GetWindowLongW(last, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
  return after_radio ? 0 : WS_GROUP;
}

// The class is checked too, because the same low bits mean something else elsewhere: in a static
// control they hold the text's alignment.
bool IsRadio(HWND hwnd) {
  wchar_t window_class[16] = {};
  GetClassNameW(hwnd, window_class, 16);
  return lstrcmpiW(window_class, WC_BUTTONW) == 0 && (GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

// Selects `chosen` and clears every other radio button of its parent, as a
// click does; a program's selection does not do it on its own.
void SelectRadio(HWND chosen) {
  for (HWND sibling = GetWindow(GetParent(chosen), GW_CHILD); sibling != nullptr;
       sibling = GetWindow(sibling, GW_HWNDNEXT)) {
    if (IsRadio(sibling)) SendMessageW(sibling, BM_SETCHECK, sibling == chosen ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

}  // namespace

GroupBox::GroupBox(Widget& parent, Bounds bounds, const std::string& caption)
    : Widget(std::make_unique<GroupBoxControl>()) {
  // WS_CLIPCHILDREN keeps the fill in HandleMessage() from painting over the controls inside.
  CreateControl(Native(), WC_BUTTONW, BS_GROUPBOX | WS_CLIPCHILDREN | GroupStyle(HwndOf(parent), false), Widen(caption),
                bounds, parent);
  // Its children's notifications are forwarded by the shared subclass;
  // keyboard navigation goes into it.
  if (HWND hwnd = HwndOf(*this)) SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
}

Label::Label(Widget& parent, Bounds bounds, const std::string& text, Colour text_colour)
    : Widget(std::make_unique<LabelControl>()) {
  // Set before the window exists, so the first colour query already finds it.
  NativeAs<LabelControl>(*this)->text_colour = text_colour;
  // Like a classic label: text from the top-left corner, cut at the edges,
  // '&' shown as it is.
  CreateControl(Native(), WC_STATICW, SS_LEFTNOWORDWRAP | SS_NOPREFIX | GroupStyle(HwndOf(parent), false), Widen(text),
                bounds, parent);
}

Colour Label::TextColour() const { return Exists() ? NativeAs<LabelControl>(*this)->text_colour : Colour{}; }

HorizontalSlider::HorizontalSlider(Widget& parent, Bounds bounds, int minimum, int maximum, int position)
    : Widget(std::make_unique<SliderControl>()) {
  auto* native = NativeAs<SliderControl>(*this);
  native->slider = this;
  HWND hwnd = CreateControl(*native, TRACKBAR_CLASSW, TBS_HORZ | TBS_NOTICKS | WS_TABSTOP | GroupStyle(HwndOf(parent), false),
                            L"", bounds, parent);
  if (hwnd == nullptr) return;
  // The range goes first, since the trackbar cuts a position to the range it has at that moment:
  // under its default of 0 to 100, a start at 150 would end up at 100.
  SendMessageW(hwnd, TBM_SETRANGEMIN, FALSE, minimum);
  SendMessageW(hwnd, TBM_SETRANGEMAX, FALSE, maximum);
  SendMessageW(hwnd, TBM_SETPOS, TRUE, position);
  // Read back because the control may have cut the value: 15 in a range of 1 to 10 becomes 10.
  // Assigned directly, so that construction runs no handler.
  native->last_position = static_cast<int>(SendMessageW(hwnd, TBM_GETPOS, 0, 0));
}

int HorizontalSlider::Position() const {
  HWND hwnd = HwndOf(*this);
  return hwnd != nullptr ? static_cast<int>(SendMessageW(hwnd, TBM_GETPOS, 0, 0)) : 0;
}

void HorizontalSlider::SetPosition(int position) {
  HWND hwnd = HwndOf(*this);
  if (hwnd == nullptr) return;
  // std::clamp needs an upper bound no lower than the lower one; with a minimum of 5 and a maximum
  // of 3, both bounds become 5.
  SendMessageW(hwnd, TBM_SETPOS, TRUE, std::clamp(position, Minimum(), std::max(Minimum(), Maximum())));
  // TBM_SETPOS sends no WM_HSCROLL, so the change is reported from here, with the position the
  // control settled on.
  NativeAs<SliderControl>(*this)->Changed(Position());
}

int HorizontalSlider::Minimum() const {
  HWND hwnd = HwndOf(*this);
  return hwnd != nullptr ? static_cast<int>(SendMessageW(hwnd, TBM_GETRANGEMIN, 0, 0)) : 0;
}

int HorizontalSlider::Maximum() const {
  HWND hwnd = HwndOf(*this);
  return hwnd != nullptr ? static_cast<int>(SendMessageW(hwnd, TBM_GETRANGEMAX, 0, 0)) : 0;
}

CheckBox::CheckBox(Widget& parent, Bounds bounds, const std::string& caption, bool ticked)
    : Widget(std::make_unique<ClickableControl>()) {
  // The address of the member is kept, not its value, so a handler assigned after construction is
  // found too.
  NativeAs<ClickableControl>(*this)->on_clicked = &OnClicked;
  // An automatic check box flips its mark before it notifies, so OnClicked already sees the new
  // state in IsTicked().
  HWND hwnd = CreateControl(Native(), WC_BUTTONW, BS_AUTOCHECKBOX | WS_TABSTOP | GroupStyle(HwndOf(parent), false),
                            Widen(caption), bounds, parent);
  if (hwnd != nullptr) SendMessageW(hwnd, BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool CheckBox::IsTicked() const {
  HWND hwnd = HwndOf(*this);
  return hwnd != nullptr && SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CheckBox::SetTicked(bool ticked) {
  // BM_SETCHECK sends no BN_CLICKED, so OnClicked does not run for a change made here.
  if (HWND hwnd = HwndOf(*this)) SendMessageW(hwnd, BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// A plain NativeWidget is enough: the automatic style moves the selection on a click by itself,
// and no handler is run.
RadioButton::RadioButton(Widget& parent, Bounds bounds, const std::string& caption, bool selected)
    : Widget(std::make_unique<NativeWidget>()) {
  HWND hwnd = CreateControl(Native(), WC_BUTTONW, BS_AUTORADIOBUTTON | WS_TABSTOP | GroupStyle(HwndOf(parent), true),
                            Widen(caption), bounds, parent);
  // A button created unselected leaves its siblings alone; of two created selected, the later one
  // wins.
  if (hwnd != nullptr && selected) SelectRadio(hwnd);
}

bool RadioButton::IsSelected() const {
  HWND hwnd = HwndOf(*this);
  return hwnd != nullptr && SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void RadioButton::Select() {
  if (HWND hwnd = HwndOf(*this)) SelectRadio(hwnd);
}

PushButton::PushButton(Widget& parent, Bounds bounds, const std::string& caption)
    : Widget(std::make_unique<ClickableControl>()) {
  NativeAs<ClickableControl>(*this)->on_clicked = &OnClicked;
  CreateControl(Native(), WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP | GroupStyle(HwndOf(parent), false), Widen(caption),
                bounds, parent);
}

}  // namespace ostrel::platform
