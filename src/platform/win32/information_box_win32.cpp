/*
 * Shows a modal message box with an OK button, owned by the form's window when that form is loaded
 * and by no window otherwise.
 */
#include <windows.h>

#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/win32/text.h"

namespace ostrel::platform {

void ShowInformation(Form* owner, std::string_view title, std::string_view text) {
  const HWND parent = owner != nullptr && owner->IsLoaded() ? reinterpret_cast<HWND>(static_cast<std::uintptr_t>(owner->SystemHandle())) : nullptr;
  MessageBoxW(parent, Widen(text).c_str(), Widen(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace ostrel::platform
