/*
 * Shows the save-file dialog and the message boxes, and turns their outcome into plain values.
 * Each call builds a Qt dialog on the stack and blocks in its nested event loop until the user
 * closes it, so timers and other events of the program still run meanwhile. Cancelling a save
 * gives no path.
 */
#include "platform/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/form.h"
#include "platform/qt/native_widget.h"

namespace ostrel::platform {

namespace {

// A form that is absent or not loaded gives no parent, and the dialog then stands on its own.
QWidget* ParentOf(Form* owner) { return owner && owner->IsLoaded() ? QtWidgetOf(*owner) : nullptr; }

// Texts keep the CR LF line breaks they are written with; the toolkit
// breaks lines at LF alone.
QString ToQt(std::string_view text) {
  QString converted = QString::fromUtf8(text.data(), qsizetype(text.size()));
  converted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return converted;
}

// "description|pattern|description|pattern" -> Qt's "description (pattern)" entries.
QStringList ToQtFilters(const std::string& filter) {
  // The qualified name picks the shared conversion, not the one above for message texts.
  const QStringList parts = platform::ToQt(filter).split(u'|');
  QStringList filters;
  // "Pictures|*.bmp;*.png|All|*.*" becomes "Pictures (*.bmp *.png)" and "All (*.*)". A last
  // description without a pattern is dropped, and an empty filter gives no entries.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(u';', u' ');
    filters << parts[i] + " (" + patterns + ")";
  }
  return filters;
}

}  // namespace

// Keeps a reference to the owner, which must therefore outlive this object.
SaveFileDialog::SaveFileDialog(Form& owner, SaveFileDialogDesign design) : owner_(owner), design_(std::move(design)) {}

std::optional<std::string> SaveFileDialog::Show() {
  // The toolkit's own dialog behaves the same on every desktop and under
  // Xvfb, and runs its nested loop inside this process.
  QFileDialog dialog(ParentOf(&owner_), platform::ToQt(design_.title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QStringList filters = ToQtFilters(design_.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  // Qt appends this suffix when the typed name has none.
  if (!design_.default_extension.empty()) dialog.setDefaultSuffix(platform::ToQt(design_.default_extension));
  if (!initial_directory_.empty()) dialog.setDirectory(platform::ToQt(initial_directory_));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return FromQt(chosen.first());
}

Answer AskYesNo(Form* owner, std::string_view title, std::string_view text) {
  QMessageBox box(QMessageBox::Question, ToQt(title), ToQt(text), QMessageBox::Yes | QMessageBox::No,
                  ParentOf(owner));
  box.setEscapeButton(QMessageBox::No);
  box.exec();
  // Only the Yes button counts as consent; Escape or closing the box answers No.
  return box.clickedButton() == box.button(QMessageBox::Yes) ? Answer::Yes : Answer::No;
}

void ShowError(Form* owner, std::string_view title, std::string_view text) {
  QMessageBox box(QMessageBox::Critical, ToQt(title), ToQt(text), QMessageBox::Ok, ParentOf(owner));
  box.exec();
}

void ShowInformation(Form* owner, std::string_view title, std::string_view text) {
  QMessageBox box(QMessageBox::Information, ToQt(title), ToQt(text), QMessageBox::Ok, ParentOf(owner));
  box.exec();
}

}  // namespace ostrel::platform
