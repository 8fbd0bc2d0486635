#pragma once
// Answers the next modal dialog or message box the way a user would, from a
// timer that runs inside the dialog's own event loop.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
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

// Types the full path into the save dialog and accepts it. A dialog that is
// still reading its folder sometimes lets the first answer go by and stays
// open (seen under Xvfb on a loaded machine); it is answered again, as a user
// would press Enter again, until it closes.
inline void AnswerSaveDialog(const QString& path, QString* title_seen = nullptr) {
  auto* poll = new QTimer;
  poll->setInterval(20);
  auto answered = std::make_shared<QPointer<QFileDialog>>();
  auto answered_once = std::make_shared<bool>(false);
  QObject::connect(poll, &QTimer::timeout, [poll, path, title_seen, answered, answered_once] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (*answered_once && (answered->isNull() || dialog != answered->data())) {
      poll->stop();
      poll->deleteLater();
      return;
    }
    if (dialog == nullptr) return;
    if (!*answered_once && title_seen) *title_seen = dialog->windowTitle();
    *answered = dialog;
    *answered_once = true;
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  poll->start();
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
