// The progress window on Qt: the work on a std::thread, the GUI thread in a
// nested event loop that leaves user input in the queue.
//
// QEventLoop::ExcludeUserInputEvents keeps the X key, button and motion
// events unread in the connection's queue, hotkey presses included (our
// native event filter only sees them when they are read), and the next loop
// without the flag reads them in their order. Expose, paint, timer and posted
// events go on as usual. QProgressDialog is not used: its setValue() runs
// processEvents() without that flag when modal.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "platform/form.h"
#include "platform/progress_window.h"
#include "platform/qt/native_widget.h"

namespace ostrel::platform {
namespace {

constexpr int kRefreshMs = 100;

// A modal window without a close button that cannot be closed by the user:
// it goes when the work is done.
class ProgressWindow : public QDialog {
 public:
  ProgressWindow(QWidget* owner, const ProgressWindowDesign& design)
      : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(ToQt(design.caption));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(ToQt(design.text), this));
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setMinimumWidth(260);
    layout->addWidget(bar_);
  }

  void SetPercent(int percent) { bar_->setValue(percent < 0 ? 0 : percent > 100 ? 100 : percent); }

  void reject() override {}  // Escape

 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }

 private:
  QProgressBar* bar_ = nullptr;
};

}  // namespace

void RunWithProgressWindow(Form* owner, const ProgressWindowDesign& design, const std::function<int()>& percent_done,
                           const std::function<void()>& work) {
  if (QCoreApplication::instance() == nullptr) {
    work();
    return;
  }
  QEventLoop loop;
  std::exception_ptr failure;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    finished.store(true);
    // Queued: reaches the loop even before it has started running.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });

  std::unique_ptr<ProgressWindow> window;
  QTimer refresh;
  QObject::connect(&refresh, &QTimer::timeout, [&] {
    if (window) window->SetPercent(percent_done());
  });
  QTimer show_later;
  show_later.setSingleShot(true);
  QObject::connect(&show_later, &QTimer::timeout, [&] {
    if (finished.load()) return;
    QWidget* parent = owner != nullptr && owner->IsLoaded() ? QtWidgetOf(*owner) : nullptr;
    window = std::make_unique<ProgressWindow>(parent, design);
    window->SetPercent(percent_done());
    window->show();
    refresh.start(kRefreshMs);
  });
  show_later.start(kProgressWindowDelayMs);

  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  refresh.stop();
  window.reset();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ostrel::platform
