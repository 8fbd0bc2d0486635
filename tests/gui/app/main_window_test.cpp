// The main window as designed: every control's kind, parent, place, caption
// and initial state, the slider read-outs, the fixed size and the fonts.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/qt/native_widget.h"
#include "support/pump.h"
#include "support/x11_helpers.h"

namespace ostrel::app {
namespace {

using platform::Bounds;
using platform::QtWidgetOf;
using platform::Widget;

// Gives each test its own loaded window, already on the screen and framed. The tests can therefore
// read sizes and positions straight away.
class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    window.Load();
    // A fatal failure in SetUp keeps the test body from running, so no test works on a window that
    // never appeared.
    ASSERT_TRUE(test::PumpUntil([&] { return test::IsShownOnScreen(window.SystemHandle()); }));
    // ...and framed by the window manager, so outer sizes are known.
    QWidget* widget = QtWidgetOf(window);
    ASSERT_TRUE(test::PumpUntil([&] { return widget->frameGeometry() != widget->geometry(); }));
  }
  // Declared before the window, which is constructed from it, and so also destroyed after it.
  AppState state;
  MainWindow window{state};
};

// Selects the expected Qt parent: the main window itself or 分组框1.
enum class Parent { Window, GroupBox };

// One row of expectations. The control is held by reference, so a row is valid only as long as the
// fixture's window.
struct Designed {
  const char* name;
  const Widget& control;
  const char* kind;
  Parent parent;
  Bounds bounds;
  const char* caption;
  bool takes_focus;
};

TEST_F(MainWindowTest, EveryControlIsPlacedAsDesigned) {
  const std::vector<Designed> table = {
      {"分组框1", window.分组框1, "QGroupBox", Parent::Window, {4, 3, 346, 124}, "设置", false},
      {"标签3", window.标签3, "QLabel", Parent::GroupBox, {6, 13, 43, 24}, "帧延迟：", false},
      {"标签1", window.标签1, "QLabel", Parent::GroupBox, {49, 12, 26, 24}, "50", false},
      {"滑块条1", window.滑块条1, "QSlider", Parent::GroupBox, {74, 15, 270, 16}, "", true},
      {"标签4", window.标签4, "QLabel", Parent::GroupBox, {6, 41, 41, 24}, "录延迟：", false},
      {"标签2", window.标签2, "QLabel", Parent::GroupBox, {47, 41, 31, 24}, "500", false},
      {"滑块条2", window.滑块条2, "QSlider", Parent::GroupBox, {74, 44, 270, 16}, "", true},
      {"选择框1", window.选择框1, "QCheckBox", Parent::GroupBox, {5, 69, 80, 24}, "录制时隐藏", true},
      {"单选框1", window.单选框1, "QRadioButton", Parent::GroupBox, {85, 69, 86, 24}, "单帧BMP保存", true},
      {"单选框2", window.单选框2, "QRadioButton", Parent::GroupBox, {170, 69, 92, 24}, "单帧JPG保存", true},
      {"单选框3", window.单选框3, "QRadioButton", Parent::GroupBox, {255, 69, 86, 24}, "单帧GIF保存", true},
      {"选择框2", window.选择框2, "QCheckBox", Parent::GroupBox, {5, 94, 72, 24}, "提示", true},
      {"选择框3", window.选择框3, "QCheckBox", Parent::GroupBox, {53, 93, 71, 24}, "抖动算法", true},
      {"选择框4", window.选择框4, "QCheckBox", Parent::GroupBox, {126, 93, 69, 24}, "录制光标", true},
      {"选择框6", window.选择框6, "QCheckBox", Parent::GroupBox, {207, 93, 69, 24}, "循环播放", true},
      {"选择框5", window.选择框5, "QCheckBox", Parent::GroupBox, {287, 93, 48, 24}, "截图", true},
      {"按钮1", window.按钮1, "QPushButton", Parent::Window, {3, 136, 82, 30}, "开始录象(&F2)", true},
      {"按钮2", window.按钮2, "QPushButton", Parent::Window, {91, 136, 82, 30}, "停止录象(&F3)", true},
      {"按钮3", window.按钮3, "QPushButton", Parent::Window, {179, 136, 82, 30}, "保存图片(&S)", true},
      {"按钮4", window.按钮4, "QPushButton", Parent::Window, {266, 136, 82, 30}, "选择区域", true},
  };
  for (const Designed& row : table) {
    // Names the row in each failure message, since the checks below share the same source lines
    // for the whole table.
    SCOPED_TRACE(row.name);
    QWidget* widget = QtWidgetOf(row.control);
    // Fatal, because the next checks dereference the pointer.
    ASSERT_NE(widget, nullptr);
    // The meta-object names the most derived class declared with Q_OBJECT, so a control built on
    // such a subclass would not match the plain Qt name.
    EXPECT_STREQ(widget->metaObject()->className(), row.kind);
    // The cast gives both branches of the conditional the common type Widget.
    EXPECT_EQ(widget->parentWidget(), QtWidgetOf(row.parent == Parent::Window ? static_cast<const Widget&>(window)
                                                                                : window.分组框1));
    EXPECT_EQ(row.control.GetBounds(), row.bounds);
    EXPECT_EQ(row.control.Caption(), row.caption);
    EXPECT_EQ(widget->focusPolicy() != Qt::NoFocus, row.takes_focus);
    EXPECT_TRUE(row.control.IsVisible());
  }
}

// Checks the values before anything has been operated; other tests here rely on some of them, such
// as 单选框1 being the selected radio button.
TEST_F(MainWindowTest, InitialStatesAndColours) {
  EXPECT_EQ(window.Caption(), "GIF屏幕录象工具 V1.02 By Vannick");
  EXPECT_EQ(window.滑块条1.Minimum(), 1);
  EXPECT_EQ(window.滑块条1.Maximum(), 1000);
  EXPECT_EQ(window.滑块条1.Position(), 50);
  EXPECT_EQ(window.滑块条2.Minimum(), 1);
  EXPECT_EQ(window.滑块条2.Maximum(), 1000);
  EXPECT_EQ(window.滑块条2.Position(), 500);
  EXPECT_EQ(window.标签1.TextColour(), (platform::Colour{255, 0, 0}));
  EXPECT_EQ(window.标签2.TextColour(), (platform::Colour{255, 0, 0}));
  EXPECT_EQ(window.标签3.TextColour(), (platform::Colour{0, 0, 0}));
  EXPECT_EQ(window.标签4.TextColour(), (platform::Colour{0, 0, 0}));

  const std::vector<std::pair<const platform::CheckBox*, bool>> ticks = {
      {&window.选择框1, true}, {&window.选择框2, true}, {&window.选择框3, false},
      {&window.选择框4, true}, {&window.选择框6, true}, {&window.选择框5, false}};
  for (auto [box, ticked] : ticks) EXPECT_EQ(box->IsTicked(), ticked) << box->Caption();
  EXPECT_TRUE(window.单选框1.IsSelected());
  EXPECT_FALSE(window.单选框2.IsSelected());
  EXPECT_FALSE(window.单选框3.IsSelected());

  // Of the four buttons only 按钮2, the one captioned for stopping, starts disabled.
  EXPECT_TRUE(window.按钮1.IsEnabled());
  EXPECT_FALSE(window.按钮2.IsEnabled());
  EXPECT_TRUE(window.按钮3.IsEnabled());
  EXPECT_TRUE(window.按钮4.IsEnabled());

  EXPECT_EQ(window.时钟1.Period(), 0);
  // The board is hidden at first but already has its designed bounds and pixel size.
  EXPECT_FALSE(window.画板1.IsVisible());
  EXPECT_EQ(window.画板1.GetBounds(), (Bounds{8, 176, 96, 48}));
  EXPECT_EQ(window.画板1.PixelSize(), (platform::Size{96, 48}));

  EXPECT_EQ(window.通用对话框1.Design().title, "保存录象图片");
  EXPECT_EQ(window.通用对话框1.Design().filter, "GIF图片(*.gif)|*.gif");
  EXPECT_EQ(window.通用对话框1.Design().default_extension, "gif");
  // SaveScreenshot may change this dialog's default extension, so the check belongs to a window
  // that has not saved yet.
  EXPECT_EQ(window.通用对话框2.Design().title, "");
  EXPECT_EQ(window.通用对话框2.Design().filter, "");
  EXPECT_EQ(window.通用对话框2.Design().default_extension, "");
}

// Goes from the initial 单选框1 to 单选框3 and on to 单选框2, so the second step clears a button that was
// selected by code rather than by design.
TEST_F(MainWindowTest, RadioButtonsFormOneGroup) {
  window.单选框3.Select();
  EXPECT_FALSE(window.单选框1.IsSelected());
  EXPECT_FALSE(window.单选框2.IsSelected());
  EXPECT_TRUE(window.单选框3.IsSelected());
  window.单选框2.Select();
  EXPECT_FALSE(window.单选框3.IsSelected());
}

// Sets positions inside and outside the range of 1 to 1000 and expects the label to show the
// clamped value: 0 reads "1" and 5000 reads "1000".
TEST_F(MainWindowTest, SliderReadOutsFollowThePosition) {
  struct Case {
    platform::HorizontalSlider& slider;
    platform::Label& label;
    int position;
    const char* shown;
  };
  // The order makes every step a real change, as a Qt slider reports nothing when set to the value
  // it has. 滑块条1 goes 50, 1, 1000, 50, 1000 and 滑块条2 goes 500, 1000, 1, 50, 1.
  const std::vector<Case> cases = {
      {window.滑块条1, window.标签1, 1, "1"},     {window.滑块条1, window.标签1, 1000, "1000"},
      {window.滑块条1, window.标签1, 50, "50"},   {window.滑块条2, window.标签2, 1000, "1000"},
      {window.滑块条2, window.标签2, 1, "1"},     {window.滑块条2, window.标签2, 50, "50"},
      {window.滑块条2, window.标签2, 0, "1"},     {window.滑块条1, window.标签1, 5000, "1000"},
  };
  for (const Case& c : cases) {
    c.slider.SetPosition(c.position);
    EXPECT_EQ(c.label.Text(), c.shown) << c.slider.Caption() << " set to " << c.position;
  }
}

// Covers the path of user input, where the slider moves without a call to SetPosition. End jumps
// to the maximum and Home to the minimum.
TEST_F(MainWindowTest, KeyboardMovesTheSliderAndTheReadOut) {
  QWidget* slider = QtWidgetOf(window.滑块条2);
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_End);
  EXPECT_EQ(window.标签2.Text(), "1000");
  QTest::keyClick(slider, Qt::Key_Home);
  EXPECT_EQ(window.标签2.Text(), "1");
}

TEST_F(MainWindowTest, TheWindowCannotBeResized) {
  EXPECT_EQ(window.ClientSize(), MainWindow::kClientSize);
  QWidget* widget = QtWidgetOf(window);
  // Equal minimum and maximum sizes are how Qt expresses a fixed size.
  EXPECT_EQ(widget->minimumSize(), widget->maximumSize());
  // The window manager honours the fixed size when asked to resize.
  widget->resize(600, 400);
  // The expected outcome is that nothing changes, which leaves no condition to poll for; the fixed
  // wait gives a wrong resize time to happen.
  QTest::qWait(300);
  int width = 0, height = 0;
  test::WindowSize(window.SystemHandle(), width, height);
  EXPECT_EQ(width, MainWindow::kClientSize.width);
  EXPECT_EQ(height, MainWindow::kClientSize.height);
}

TEST_F(MainWindowTest, EveryCaptionRendersWithoutMissingGlyphs) {
  QList<QWidget*> widgets = QtWidgetOf(window)->findChildren<QWidget*>();
  // findChildren does not include the widget it is called on, so the window is added for the sake
  // of its title.
  widgets.push_back(QtWidgetOf(window));
  int checked = 0;
  for (QWidget* widget : widgets) {
    // Labels and buttons expose their caption as "text", while a group box has it as "title",
    // which the next line tries.
    QString text = widget->isWindow() ? widget->windowTitle() : widget->property("text").toString();
    if (text.isEmpty()) text = widget->property("title").toString();
    // The ampersand marks a shortcut key and is not itself drawn as part of the caption.
    text.remove(u'&');
    if (text.isEmpty()) continue;
    const QFont font = widget->font();
    // QFontInfo reports the font really in use, not the one requested, so a silent substitution
    // fails here.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("WenQuanYi Micro Hei"));
    const QFontMetrics metrics(font);
    // Converting to UCS-4 checks whole characters, even those that take two UTF-16 units.
    for (char32_t c : text.toUcs4()) EXPECT_TRUE(metrics.inFontUcs4(c)) << text.toStdString() << " U+" << std::hex << unsigned(c);
    ++checked;
  }
  // The placement table has 18 captioned controls once its two sliders are left out, and the
  // window title makes 19. This guards against a loop that skips widgets and passes without
  // checking them.
  EXPECT_GE(checked, 19);
}

TEST_F(MainWindowTest, MinimisedWindowComesBackCentred) {
  window.Minimise();
  EXPECT_TRUE(test::PumpUntil([&] { return window.IsMinimised(); }));
  window.ShowCentred();
  EXPECT_TRUE(test::PumpUntil([&] { return !window.IsMinimised() && test::IsShownOnScreen(window.SystemHandle()); }));
  // Being on the screen again does not mean the final position has been reached, so the move gets
  // time to settle.
  QTest::qWait(200);
  const Bounds outer = window.GetBounds();
  // Expects a 1920 by 1080 screen, with its centre at (960, 540). Halving an odd width drops half
  // a pixel, which the tolerance of 2 absorbs.
  EXPECT_NEAR(outer.left + outer.width / 2, 1920 / 2, 2);
  EXPECT_NEAR(outer.top + outer.height / 2, 1080 / 2, 2);
}

}  // namespace
}  // namespace ostrel::app
