#pragma once
// Answers the next modal dialog or message box the way a user would, from a
// timer that runs inside the dialog's own event loop.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>

namespace ostrel::test {

template <typename Dialog>
void AnswerNextModal(std::function<void(Dialog*)> answer) {
  auto* poll = new QTimer;
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, [poll, answer] {
    if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      answer(dialog);
    }
  });
  poll->start();
}

// Types the full path into the save dialog and accepts it.
inline void AnswerSaveDialog(const QString& path, QString* title_seen = nullptr) {
  AnswerNextModal<QFileDialog>([path, title_seen](QFileDialog* dialog) {
    if (title_seen) *title_seen = dialog->windowTitle();
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

inline void CancelSaveDialog() {
  AnswerNextModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
}

// Clicks a message box button and keeps the box's title and text.
struct SeenMessage {
  QString title;
  QString text;
};
inline std::shared_ptr<SeenMessage> AnswerMessageBox(QMessageBox::StandardButton button) {
  auto seen = std::make_shared<SeenMessage>();
  AnswerNextModal<QMessageBox>([seen, button](QMessageBox* box) {
    seen->title = box->windowTitle();
    seen->text = box->text();
    box->button(button)->click();
  });
  return seen;
}

}  // namespace ostrel::test
