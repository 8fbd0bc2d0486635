// The selection modes driven through the real forms on a real X server: the
// mode question, the main window hidden and brought back, the markers
// closed first, and screenshots that cannot be made.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "platform/qt/native_widget.h"
#include "selection/screenshot.h"
#include "selection/selection_mode.h"
#include "support/modal_answers.h"
#include "support/pump.h"
#include "support/x11_helpers.h"

namespace ostrel::selection {
namespace {

// Runs `act` once `ready` holds, from inside whatever loop is running then
// (the modal loads return only when the mode ends). The poll goes with
// `owner`, so it never outlives the test that set it.
void WhenReady(QObject& owner, std::function<bool()> ready, std::function<void()> act) {
  auto* poll = new QTimer(&owner);
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, [poll, ready, act] {
    if (!ready()) return;
    poll->stop();
    poll->deleteLater();
    act();
  });
  poll->start();
}

// A visible top-level window of ours covering exactly `rect`, if any.
QWidget* ShownWindow(std::function<bool(const QRect&)> matches) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && matches(w->geometry())) return w;
  }
  return nullptr;
}

// The window pick's highlight, once shown.
QWidget* RedFrame() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->autoFillBackground() && w->palette().color(QPalette::Window) == Qt::red) return w;
  }
  return nullptr;
}

// Real pointer input, as a user gives it, from another client.
void Xdotool(const QStringList& args) { QProcess::startDetached("xdotool", args); }

class SelectionTest : public testing::Test {
 protected:
  void SetUp() override {
    window.Load();
    ASSERT_TRUE(test::PumpUntil([&] { return test::IsShownOnScreen(window.SystemHandle()); }));
    QWidget* widget = platform::QtWidgetOf(window);
    ASSERT_TRUE(test::PumpUntil([&] { return widget->frameGeometry() != widget->geometry(); }));
  }
  bool MainWindowShown() { return test::IsShownOnScreen(window.SystemHandle()); }

  QObject polls;

  app::AppState state;
  app::MainWindow window{state};
};

TEST_F(SelectionTest, QuestionComesAfterTheMarkersGoAndTheMainWindowHidesForEitherAnswer) {
  int markers_closed = 0;
  state.MarkersShown = 1;
  state.Markers.CloseMarkerHost = [&] {
    ++markers_closed;
    state.MarkersShown = 0;
  };
  window.Minimise();  // the pick mode's end brings it back from minimised too
  const auto seen = test::AnswerMessageBox(QMessageBox::Yes);
  bool hidden_while_picking = false;
  // The pick highlight shows at the first tick; a press on its picture ends the mode.
  WhenReady(
      polls,
      [&] {
        QWidget* frame = RedFrame();
        return frame != nullptr;
      },
      [&] {
        hidden_while_picking = !window.IsVisible();
        QWidget* frame = RedFrame();
        const QPoint centre = frame->geometry().center();
        Xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
      });
  ChooseSelectionMode(state, window);

  EXPECT_EQ(markers_closed, 1);
  EXPECT_EQ(seen->title, QString("请选择录制方式："));
  EXPECT_EQ(seen->text, QString("如果您您要选择录制窗口及部件，请按\"是\"\n如果您要录制指定区域，请按\"否\""));
  EXPECT_TRUE(hidden_while_picking);
  EXPECT_TRUE(test::PumpUntil([&] { return MainWindowShown() && !window.IsMinimised(); }))
      << "the end of the pick mode brings the main window back, centred and restored";
  EXPECT_GT(state.RecordRect.right - state.RecordRect.left, 0);
}

TEST_F(SelectionTest, AreaModeEndedByADoubleClickLeavesAnEmptyAreaAndTheMainWindowAsItWas) {
  state.RecordRect = {10, 10, 200, 200};
  window.Minimise();  // the area mode leaves a minimised main window minimised
  ASSERT_TRUE(test::PumpUntil([&] { return window.IsMinimised(); }));
  test::AnswerMessageBox(QMessageBox::No);
  bool main_hidden = false;
  WhenReady(polls, [] { return ShownWindow([](const QRect& r) { return r.topLeft() == QPoint(0, 0) && r.width() > 1000; }) &&
                        QApplication::activeModalWidget() == nullptr; },
            [&] {
              main_hidden = !window.IsVisible();
              // Settle the veil first, then a plain double-click.
              QTimer::singleShot(500, [] { Xdotool({"mousemove", "700", "500", "click", "--repeat", "2", "--delay", "80", "1"}); });
            });
  ChooseSelectionMode(state, window);
  EXPECT_TRUE(main_hidden);
  EXPECT_EQ(state.RecordRect, (app::ScreenRect{700, 500, 700, 500}));
  test::PumpUntil([] { return false; }, 500);
  EXPECT_TRUE(window.IsVisible());
  EXPECT_TRUE(window.IsMinimised());
  window.ShowCentred();
  EXPECT_TRUE(test::PumpUntil([&] { return MainWindowShown(); }));
}

TEST_F(SelectionTest, ScreenshotsThatCannotBeMadeAreSaidAndNoDialogIsShown) {
  struct Case {
    const char* what;
    platform::ImageBytes image;
    std::function<void()> choose_format;
  };
  const std::vector<Case> cases = {
      {"an empty area", {}, [&] { window.单选框1.Select(); }},
      {"a picture that cannot be converted to JPEG", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
       [&] { window.单选框2.Select(); }},
  };
  for (const Case& c : cases) {
    c.choose_format();
    bool dialog_shown = false;
    auto dialog_probe = std::make_shared<bool>(true);
    test::AnswerNextModal<QFileDialog>([&dialog_shown, dialog_probe](QFileDialog* dialog) {
      if (!*dialog_probe) return;
      dialog_shown = true;
      dialog->reject();
    });
    const auto seen = test::AnswerMessageBox(QMessageBox::Ok);
    SaveScreenshot(window, c.image);
    *dialog_probe = false;
    EXPECT_EQ(seen->title, QString("保存截图")) << c.what;
    EXPECT_FALSE(seen->text.isEmpty()) << c.what;
    EXPECT_FALSE(dialog_shown) << c.what;
  }
}

}  // namespace
}  // namespace ostrel::selection
