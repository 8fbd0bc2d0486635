// A recording driven through the main window on a real X server: real
// captures, the real encoder, and the saved file read back by giflib.
#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <sstream>

#include "app/main_window.h"
#include "platform/bmp_file.h"
#include "platform/qt/native_widget.h"
#include "platform/screen.h"
#include "platform/settings.h"
#include "recording/recording.h"
#include "support/gif_facts.h"
#include "support/modal_answers.h"
#include "support/pump.h"
#include "support/x11_helpers.h"

namespace ostrel::recording {
namespace {

const std::string kGifDump = GIFDUMP;

// A plain window of one colour at a known place on the screen.
class Patch {
 public:
  // Bypassing the window manager keeps it from framing or shifting the window, so the patch covers
  // exactly `where`. SetColour then blocks until it is visible.
  Patch(QRect where, QColor colour) : where_(where) {
    widget_.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    widget_.setGeometry(where);
    widget_.show();
    SetColour(colour);
  }
  // Returns once the screen shows the new colour.
  void SetColour(QColor colour) {
    widget_.setStyleSheet(QString("background: %1").arg(colour.name()));
    widget_.update();
    const int x = where_.center().x(), y = where_.center().y();
    EXPECT_TRUE(test::PumpUntil([&] {
      // Right and bottom are exclusive, so this captures a single pixel, the centre of the patch.
      const platform::ImageBytes pixel = platform::CaptureScreenRect(x, y, x + 1, y + 1);
      // The size is checked first so that a failed or short capture is never indexed. Pixel bytes
      // begin at 54, in the order blue, green, red.
      return pixel.size() == platform::kBmpHeaderBytes + 4 && pixel[54] == colour.blue() &&
             pixel[55] == colour.green() && pixel[56] == colour.red();
    })) << "the patch never showed " << colour.name().toStdString();
  }

 private:
  QRect where_;
  QWidget widget_;
};

// Most tests call CaptureTick themselves instead of waiting for the timer, so they decide what the
// screen shows at each tick.
class RecordingTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    window.Load();
    ASSERT_TRUE(test::PumpUntil([&] { return test::IsShownOnScreen(window.SystemHandle()); }));
    // ...and framed by the window manager, as it is long before a user starts.
    QWidget* widget = platform::QtWidgetOf(window);
    // The two geometries differ only once the frame has been added around the client area.
    ASSERT_TRUE(test::PumpUntil([&] { return widget->frameGeometry() != widget->geometry(); }));
    window.选择框1.SetTicked(false);  // stay visible: this test clicks nothing
    window.选择框4.SetTicked(false);  // no pointer in frames unless a test asks
    // A moved pointer alone makes a frame, so it starts from a known place outside the areas most
    // tests record.
    QCursor::setPos(5, 5);
    platform::WriteSetting("SavePath", "");  // every test starts as on a first run
  }

  // The rectangle is left, top, right, bottom. Starting may open the modal dithering question, so
  // an answer has to be arranged before this call.
  void Start(app::ScreenRect rect) {
    state.RecordRect = rect;
    StartRecording(state, window);
  }

  // The answer is arranged first because SaveAnimation blocks in the modal dialog. The path comes
  // back whether or not the file was written.
  std::string Save(const std::string& name) {
    const std::string path = (folder.path() + "/" + QString::fromStdString(name)).toStdString();
    test::AnswerSaveDialog(QString::fromStdString(path));
    SaveAnimation(state, window);
    return path;
  }

  QTemporaryDir folder;
  // Must stay above `window`, which is constructed from it; members are destroyed in reverse, so
  // the state also outlives the window.
  app::AppState state;
  app::MainWindow window{state};
};

TEST_F(RecordingTest, StartAndStopSwitchButtonsAndTimer) {
  Start({100, 100, 300, 250});
  EXPECT_FALSE(window.按钮1.IsEnabled());
  EXPECT_TRUE(window.按钮2.IsEnabled());
  EXPECT_FALSE(window.按钮3.IsEnabled());
  // The timer counts milliseconds and GIF delays count hundredths of a second, so 500 here and 50
  // below are the same half second.
  EXPECT_EQ(window.时钟1.Period(), 500);
  EXPECT_EQ(window.画板1.PixelSize(), (platform::Size{200, 150}));
  EXPECT_EQ(state.PendingDelay, 50);
  EXPECT_EQ(state.GifHeaderOptions.Comment, "Ostrel屏幕录象");

  // Stopping goes on to the save dialog, so its cancellation must be waiting before StopRecording
  // is called.
  test::CancelSaveDialog();
  StopRecording(state, window);
  EXPECT_TRUE(window.按钮1.IsEnabled());
  EXPECT_FALSE(window.按钮2.IsEnabled());
  EXPECT_TRUE(window.按钮3.IsEnabled());
  EXPECT_EQ(window.时钟1.Period(), 0);
}

// A tick with nothing new adds its delay to PendingDelay; the next frame written carries the sum,
// and counting starts again from one tick's delay.
TEST_F(RecordingTest, StillScreenBuildsUpDelayAndChangesBecomeFrames) {
  Patch patch(QRect(600, 400, 80, 60), Qt::red);
  window.滑块条1.SetPosition(7);
  Start({580, 380, 700, 480});  // 120 x 100 around the patch
  EXPECT_EQ(state.PendingDelay, 7);

  CaptureTick(state, window);  // first frame: delay from the start
  for (int i = 0; i < 3; ++i) CaptureTick(state, window);  // nothing changed
  // The first frame took the initial 7 and left a fresh 7; three still ticks add 21, making 28.
  EXPECT_EQ(state.PendingDelay, 7 + 3 * 7);
  patch.SetColour(Qt::blue);
  CaptureTick(state, window);  // changed picture: carries 4 ticks' worth
  // This frame carries 7 and leaves 7. The still tick after it makes 14, which is where the count
  // to 66014 starts.
  QCursor::setPos(1500, 900);  // far outside the area, pointer not drawn
  CaptureTick(state, window);  // a moved pointer alone makes a frame
  CaptureTick(state, window);  // still again
  window.滑块条1.SetPosition(1000);
  for (int i = 0; i < 66; ++i) CaptureTick(state, window);
  patch.SetColour(Qt::green);
  // A GIF delay is a 16-bit field, so 66014 - 65536 = 478 is left.
  CaptureTick(state, window);  // 7 + 7 + 66 x 1000 = 66014: the field keeps 478

  const std::string path = Save("still.gif");
  const test::GifFacts gif = test::ReadGifFacts(kGifDump, path);
  ASSERT_TRUE(gif.decoded);
  EXPECT_EQ(gif.width, 120);
  EXPECT_EQ(gif.height, 100);
  EXPECT_EQ(gif.loop, "0");
  EXPECT_EQ(gif.comment, "Ostrel屏幕录象");
  // The encoder may fold a frame identical to the one before into its delay;
  // the displayed timeline is what counts.
  std::vector<int> delays;
  for (const auto& frame : gif.frames) delays.push_back(frame.delay);
  // Red 7, blue 28, the pointer's frame 7, green 478. That third frame looks just like the blue
  // one, so folding gives 28 + 7 = 35.
  const std::vector<int> expected_separate = {7, 28, 7, 478};
  const std::vector<int> expected_folded = {7, 35, 478};
  EXPECT_TRUE(delays == expected_separate || delays == expected_folded) << testing::PrintToString(delays);
  // Point (40, 40) of the picture is (620, 420) on the screen, inside the patch. Frame 1 is blue
  // in both layouts; the last index depends on whether frames were folded.
  EXPECT_EQ(test::GifPixel(kGifDump, path, 0, 40, 40), "255 0 0");
  EXPECT_EQ(test::GifPixel(kGifDump, path, 1, 40, 40), "0 0 255");
  EXPECT_EQ(test::GifPixel(kGifDump, path, int(gif.frames.size()) - 1, 40, 40), "0 255 0");
}

TEST_F(RecordingTest, PointerIsDrawnWithItsTopLeftAtThePointer) {
  Patch patch(QRect(600, 400, 200, 200), Qt::white);
  window.选择框4.SetTicked(true);
  Start({600, 400, 800, 600});
  // With the area starting at (600, 400), the pointer sits at (50, 50) in the picture, the base of
  // the offsets below.
  QCursor::setPos(650, 450);
  QTest::qWait(50);
  CaptureTick(state, window);
  const std::string path = Save("pointer.gif");
  // The image's top-left lands on the pointer: its tip (2, 4) is 2 right, 4 down.
  EXPECT_EQ(test::GifPixel(kGifDump, path, 0, 50 + 2, 50 + 4), "0 0 0");
  EXPECT_EQ(test::GifPixel(kGifDump, path, 0, 50 + 2, 50 + 12), "0 0 0") << "outline below the tip";
  EXPECT_EQ(test::GifPixel(kGifDump, path, 0, 50 + 20, 50 + 2), "255 255 255") << "transparent corner";
  EXPECT_EQ(test::GifPixel(kGifDump, path, 0, 10, 10), "255 255 255");
}

TEST_F(RecordingTest, ReencodedFramesStillReachTheAnimation) {
  for (platform::RadioButton* format : {&window.单选框2, &window.单选框3}) {
    SCOPED_TRACE(format->Caption());
    // Built anew in each pass and exactly as large as the recorded area, so the pixel at (50, 50)
    // is patch colour.
    Patch patch(QRect(600, 400, 100, 100), QColor(200, 30, 30));
    format->Select();
    Start({600, 400, 700, 500});
    CaptureTick(state, window);
    const std::string path = Save(format->Caption() + ".gif");
    const test::GifFacts gif = test::ReadGifFacts(kGifDump, path);
    ASSERT_EQ(gif.frames.size(), 1u);
    std::istringstream rgb(test::GifPixel(kGifDump, path, 0, 50, 50));
    int r = 0, g = 0, b = 0;
    rgb >> r >> g >> b;
    // Re-encoding and the palette may shift a colour slightly, so each channel may be off by 8.
    EXPECT_NEAR(r, 200, 8);
    EXPECT_NEAR(g, 30, 8);
    EXPECT_NEAR(b, 30, 8);
  }
}

TEST_F(RecordingTest, FailedSaveSaysSoAndKeepsTheAnimation) {
  Patch patch(QRect(600, 400, 50, 50), Qt::red);
  Start({600, 400, 650, 450});
  CaptureTick(state, window);
  // Cancelling at the stop leaves the animation unsaved, ready for the two attempts below.
  test::CancelSaveDialog();
  StopRecording(state, window);

  // A folder the dialog accepts but nobody, not even root, can write into.
  test::AnswerSaveDialog("/proc/self/recording.gif");
  // Both answers are lined up before SaveAnimation: the file dialog takes the first, the error box
  // that follows takes this one. `message` is filled in when the box appears.
  const auto message = test::AnswerMessageBox(QMessageBox::Ok);
  SaveAnimation(state, window);
  EXPECT_EQ(message->title, "保存录象图片");
  EXPECT_TRUE(message->text.contains("/proc/self/recording.gif")) << message->text.toStdString();
  EXPECT_FALSE(std::filesystem::exists("/proc/self/recording.gif"));
  // The chosen folder is remembered even though the write failed.
  EXPECT_EQ(platform::ReadSetting("SavePath"), "/proc/self/");
  EXPECT_TRUE(window.按钮3.IsEnabled());

  // Nothing was lost: the same animation saves elsewhere.
  const std::string path = Save("second try.gif");
  EXPECT_EQ(test::ReadGifFacts(kGifDump, path).frames.size(), 1u);
  EXPECT_EQ(platform::ReadSetting("SavePath"), folder.path().toStdString() + "/");
}

TEST_F(RecordingTest, SaveDialogOpensInTheRememberedFolder) {
  Start({0, 0, 10, 10});
  CaptureTick(state, window);
  // Saving sets SavePath to the temporary folder, which the second dialog is then expected to open
  // in.
  const std::string first = Save("one.gif");
  QString title;
  test::AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
    title = dialog->windowTitle();
    // absolutePath() has no trailing slash while the stored setting ends in one.
    EXPECT_EQ(dialog->directory().absolutePath().toStdString() + "/", platform::ReadSetting("SavePath"));
    dialog->reject();
  });
  SaveAnimation(state, window);
  EXPECT_EQ(title, "保存录象图片");
  EXPECT_TRUE(std::filesystem::exists(first));
}

// An area counts as large only when both sides exceed 400, so 401x400 and 400x900 do not. A
// question comes only when the tick disagrees with the size, and the answer sets the tick
// directly: Yes leaves dithering on and No leaves it off, whichever way the question leaned.
TEST_F(RecordingTest, DitheringQuestionsAndAnswers) {
  struct Case {
    const char* what;
    app::ScreenRect rect;
    bool ticked_before;
    QMessageBox::StandardButton answer;  // NoButton: no question expected
    const char* text_start;
    bool ticked_after;
  };
  const std::vector<Case> cases = {
      {"401x401, off: suggests on, answered No", {0, 0, 401, 401}, false, QMessageBox::No, "您选择的区域大于400X400", false},
      {"500x500, off: answered Yes", {0, 0, 500, 500}, false, QMessageBox::Yes, "您选择的区域大于400X400", true},
      {"401x400, on: suggests off, answered Yes", {0, 0, 401, 400}, true, QMessageBox::Yes, "您选择的区域小于400X400", true},
      {"300x300, on: answered No", {0, 0, 300, 300}, true, QMessageBox::No, "您选择的区域小于400X400", false},
      {"400x900, off: no question", {0, 0, 400, 900}, false, QMessageBox::NoButton, "", false},
      {"500x500, on: no question", {0, 0, 500, 500}, true, QMessageBox::NoButton, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.选择框3.SetTicked(c.ticked_before);
    std::shared_ptr<test::SeenMessage> seen;
    // Arranged before Start, which blocks until the question is answered. With NoButton nothing is
    // arranged, as no box should open.
    if (c.answer != QMessageBox::NoButton) seen = test::AnswerMessageBox(c.answer);
    Start(c.rect);
    if (seen) {
      EXPECT_EQ(seen->title, "抖动算法：");
      EXPECT_TRUE(seen->text.startsWith(QString::fromUtf8(c.text_start))) << seen->text.toStdString();
    }
    EXPECT_EQ(window.选择框3.IsTicked(), c.ticked_after);
    EXPECT_EQ(state.DitherEnabled, c.ticked_after ? 1 : 0);
    EXPECT_EQ(window.时钟1.Period(), 500) << "the timer runs after the question";
    // Stops the recording timer so that no tick of this case lands in the next one.
    window.时钟1.SetPeriod(0);
  }
}

TEST_F(RecordingTest, HiddenWhileRecordingAndCentredAtStop) {
  window.选择框1.SetTicked(true);
  Start({0, 0, 100, 100});
  // Minimising goes through the window manager, so it has to be waited for.
  EXPECT_TRUE(test::PumpUntil([&] { return window.IsMinimised(); }));
  test::CancelSaveDialog();
  StopRecording(state, window);
  // The window manager reports the restore asynchronously.
  EXPECT_TRUE(test::PumpUntil([&] { return !window.IsMinimised() && test::IsShownOnScreen(window.SystemHandle()); }));
  const platform::Bounds outer = window.GetBounds();
  // (960, 540) is the middle of a 1920x1080 screen; the margin of 2 absorbs the rounding of halved
  // odd sizes.
  EXPECT_NEAR(outer.left + outer.width / 2, 960, 2);
  EXPECT_NEAR(outer.top + outer.height / 2, 540, 2);
}

}  // namespace
}  // namespace ostrel::recording
