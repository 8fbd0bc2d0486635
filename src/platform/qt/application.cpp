#include "platform/application.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QStyleFactory>
#include <cstdlib>

#include "platform/form.h"
#include "platform/qt/form_widget.h"
#include "platform/qt/native_widget.h"

namespace ostrel::platform {

struct NativeApplication {
  std::unique_ptr<QApplication> app;
};

namespace {

void PrepareEnvironment() {
  // Window positions, captures and grabs are all in physical pixels of the
  // primary screen: no toolkit scaling.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qunsetenv("QT_SCALE_FACTOR");
  // Key grabs, shapes and screen capture are X11 services; under a Wayland
  // session the program runs through XWayland.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
}

}  // namespace

Application::Application(int& argc, char** argv) : native_(std::make_unique<NativeApplication>()) {
  PrepareEnvironment();
  native_->app = std::make_unique<QApplication>(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  // The controls are laid out for a 12-pixel CJK dialog font.
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(12);
  QApplication::setFont(font);
}

Application::~Application() {
  // Windows whose deletion was deferred go before the toolkit does.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Application::RunUntilDestroyed(Form& main_form) {
  if (main_form.IsDestroyed()) return;
  auto* widget = static_cast<FormWidget*>(QtWidgetOf(main_form));
  if (!widget) return;
  QEventLoop loop;
  widget->AddWaitingLoop(&loop);
  loop.exec();
}

void ProcessPendingEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace ostrel::platform
