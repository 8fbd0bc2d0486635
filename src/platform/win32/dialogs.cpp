#include "platform/dialogs.h"

#include <windows.h>
#include <commdlg.h>

#include <vector>

#include "platform/form.h"
#include "platform/win32/native_widget.h"
#include "platform/win32/text.h"

namespace ostrel::platform {

namespace {

HWND OwnerWindow(Form* owner) { return owner != nullptr && owner->IsLoaded() ? HwndOf(*owner) : nullptr; }

// "description|pattern|description|pattern" -> the dialog's list of
// NUL-terminated strings, ended by an empty one.
std::wstring ToFilterList(const std::string& filter) {
  std::wstring list = Widen(filter);
  if (list.empty()) return list;
  for (wchar_t& c : list) {
    if (c == L'|') c = L'\0';
  }
  list.push_back(L'\0');
  list.push_back(L'\0');
  return list;
}

// Without an owner the box disables all of the program's windows, as with one.
UINT BoxModality(HWND owner) { return owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL; }

}  // namespace

SaveFileDialog::SaveFileDialog(Form& owner, SaveFileDialogDesign design) : owner_(owner), design_(std::move(design)) {}

std::optional<std::string> SaveFileDialog::Show() {
  const std::wstring title = Widen(design_.title);
  const std::wstring filters = ToFilterList(design_.filter);
  const std::wstring extension = Widen(design_.default_extension);
  std::wstring folder = Widen(initial_directory_);
  for (wchar_t& c : folder) {
    if (c == L'/') c = L'\\';
  }
  // Long paths are allowed: the buffer is the largest path Windows takes.
  std::vector<wchar_t> chosen(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = OwnerWindow(&owner_);
  dialog.lpstrFilter = filters.empty() ? nullptr : filters.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = chosen.data();
  dialog.nMaxFile = static_cast<DWORD>(chosen.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  // Replacing an existing file is confirmed first; the process's current
  // folder stays where it was.
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  if (!GetSaveFileNameW(&dialog)) return std::nullopt;
  return Narrow(chosen.data());
}

Answer AskYesNo(Form* owner, std::string_view title, std::string_view text) {
  HWND window = OwnerWindow(owner);
  const int answer = MessageBoxW(window, Widen(text).c_str(), Widen(title).c_str(),
                                 MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND | BoxModality(window));
  return answer == IDYES ? Answer::Yes : Answer::No;
}

void ShowError(Form* owner, std::string_view title, std::string_view text) {
  HWND window = OwnerWindow(owner);
  MessageBoxW(window, Widen(text).c_str(), Widen(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND | BoxModality(window));
}

}  // namespace ostrel::platform
