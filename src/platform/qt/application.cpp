#include "platform/application.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QStyleFactory>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "platform/form.h"
#include "platform/qt/form_widget.h"
#include "platform/qt/native_widget.h"
#include "platform/qt/x11_extensions.h"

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

// The display the toolkit will open: its -display argument (one or two
// dashes, as the toolkit accepts), else $DISPLAY. Null when neither is set.
const char* DisplayName(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0) return argv[i + 1];
  }
  const char* name = std::getenv("DISPLAY");
  return name != nullptr && *name != '\0' ? name : nullptr;
}

}  // namespace

std::string Application::StartProblem(int argc, char** argv) {
  // Another toolkit platform asked for by name is the user's own choice.
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (!platform.isEmpty() && !platform.startsWith("xcb")) return {};
  const char* name = DisplayName(argc, argv);
  if (name == nullptr) {
    return "没有 X 显示（环境变量 DISPLAY 未设置）：请在 X11 桌面会话中启动，或用 xvfb-run 在虚拟 X 服务器中运行。";
  }
  // The toolkit aborts the process when this fails; a trial connection of
  // our own lets the user read why instead.
  xcb_connection_t* connection = xcb_connect(name, nullptr);
  const int error = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  if (error == 0) return {};
  return std::string("无法连接 X 显示 ") + name +
         "：请登录 X11 桌面会话（或检查 DISPLAY 和 XAUTHORITY），或用 xvfb-run 在虚拟 X 服务器中运行。";
}

Application::Application(int& argc, char** argv) : native_(std::make_unique<NativeApplication>()) {
  PrepareEnvironment();
  native_->app = std::make_unique<QApplication>(argc, argv);
  // The window class desktops match with the menu entry (StartupWMClass),
  // whatever name the executable was started by.
  QCoreApplication::setApplicationName(QStringLiteral("ostrel-gif-maker"));
  QGuiApplication::setDesktopFileName(QStringLiteral("org.ostrel.GifMaker"));
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  // The controls are laid out for a 12-pixel CJK dialog font.
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(12);
  QApplication::setFont(font);
  x11::ReportMissingExtensions();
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

std::string ToolkitVersion() { return "Qt " QT_VERSION_STR; }

}  // namespace ostrel::platform
