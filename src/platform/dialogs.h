#pragma once
// Save-file dialogs and message boxes. All of them run a nested event loop:
// timers, hotkeys and clicks keep being handled while they are open.
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::platform {

class Form;

struct SaveFileDialogDesign {
  std::string title;              // empty: the toolkit's own title
  std::string filter;             // "description|pattern", may be empty
  std::string default_extension;  // without the dot, may be empty
};

class SaveFileDialog {
 public:
  SaveFileDialog(Form& owner, SaveFileDialogDesign design);

  void SetInitialDirectory(std::string directory) { initial_directory_ = std::move(directory); }
  const std::string& InitialDirectory() const { return initial_directory_; }
  void SetDefaultExtension(std::string extension) { design_.default_extension = std::move(extension); }
  const SaveFileDialogDesign& Design() const { return design_; }

  // Shows the dialog; the chosen full path, or nothing when cancelled.
  std::optional<std::string> Show();

 private:
  Form& owner_;
  SaveFileDialogDesign design_;
  std::string initial_directory_;
};

enum class Answer { Yes, No };

// A message box with Yes and No buttons; closing it any other way is No.
Answer AskYesNo(Form* owner, std::string_view title, std::string_view text);

// A message box with an OK button, for errors the user must know about.
void ShowError(Form* owner, std::string_view title, std::string_view text);

// A message box with an OK button, for news the user must know about.
void ShowInformation(Form* owner, std::string_view title, std::string_view text);

}  // namespace ostrel::platform
