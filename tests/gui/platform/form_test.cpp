// The event guarantees forms and timers give the rest of the program, the
// same tests for every backend, each on its real window system.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/platform/backend_probe.h"
#include "platform/application.h"
#include "platform/form.h"
#include "platform/timer.h"

namespace ostrel::platform {
namespace {

using test::probe::PumpFor;
using test::probe::PumpUntil;

FormDesign Design(const std::string& caption, Point at = {100, 100}) {
  FormDesign design;
  design.caption = caption;
  design.position = at;
  design.client_size = {200, 120};
  design.frame = FrameStyle::Borderless;
  return design;
}

TEST(Form, CreatedHandlerRunsBeforeTheWindowIsShown) {
  Form form(Design("created"));
  std::vector<std::string> seen;
  form.OnCreated = [&] { seen.push_back(form.IsVisible() ? "created while shown" : "created while hidden"); };
  EXPECT_FALSE(form.IsVisible());
  EXPECT_NE(form.SystemHandle(), 0u);  // the native window exists before loading
  form.Load();
  EXPECT_EQ(seen, std::vector<std::string>{"created while hidden"});
  EXPECT_TRUE(form.IsVisible());
  EXPECT_TRUE(PumpUntil([&] { return test::probe::IsShownOnScreen(form.SystemHandle()); }));
}

TEST(Form, DestroyRunsOwnHandlerThenOwnedFormsAndIsIdempotent) {
  std::vector<std::string> order;
  auto owner = std::make_unique<Form>(Design("owner"));
  Form owned(Design("owned"), owner.get());
  Form grandchild(Design("grandchild"), &owned);
  owner->OnAboutToBeDestroyed = [&] {
    order.push_back(std::string("owner, owned loaded=") + (owned.IsLoaded() ? "yes" : "no"));
  };
  owned.OnAboutToBeDestroyed = [&] { order.push_back("owned"); };
  grandchild.OnAboutToBeDestroyed = [&] { order.push_back("grandchild"); };
  owner->Load();
  owned.Load();
  grandchild.Load();
  const WindowHandle owned_window = owned.SystemHandle();
  ASSERT_TRUE(PumpUntil([&] { return test::probe::IsShownOnScreen(owned_window); }));

  owner->Destroy();
  EXPECT_EQ(order, (std::vector<std::string>{"owner, owned loaded=yes", "owned", "grandchild"}));
  EXPECT_TRUE(owned.IsDestroyed());
  EXPECT_TRUE(grandchild.IsDestroyed());
  EXPECT_TRUE(PumpUntil([&] { return !owned.Exists(); }));
  EXPECT_TRUE(PumpUntil([&] { return !test::probe::WindowExists(owned_window); }));

  // Everything on a destroyed form is harmless and runs no handler again.
  owner->Destroy();
  owned.Destroy();
  owner->Hide();
  owner->Show();
  owner->MoveTo({5, 5});
  owned.SetAlwaysOnTop(true);
  EXPECT_EQ(order.size(), 3u);
  owner.reset();  // the owner object may go before the owned objects
}

TEST(Form, ModalLoadReturnsOnlyWhenClosedWhileTimersTick) {
  Form modal(Design("modal"));
  Timer timer(modal, 20);
  int ticks = 0;
  timer.OnTick = [&] {
    if (++ticks == 5) modal.Destroy();
  };
  modal.Load(Modality::Modal);
  EXPECT_EQ(ticks, 5);
  EXPECT_TRUE(modal.IsDestroyed());
  EXPECT_EQ(timer.Period(), 0);  // a destroyed form's timer stays stopped
  timer.SetPeriod(10);
  EXPECT_EQ(timer.Period(), 0);
}

TEST(Form, ModalLoadEndsWhenTheUserClosesTheWindow) {
  Form modal(Design("closed by the user"));
  // The close request comes as a click on the close button would send it.
  Timer close_soon(modal, 100);
  close_soon.OnTick = [&] {
    close_soon.SetPeriod(0);
    test::probe::RequestClose(modal.SystemHandle());
  };
  bool destroyed_handler_ran = false;
  modal.OnAboutToBeDestroyed = [&] { destroyed_handler_ran = true; };
  modal.Load(Modality::Modal);
  EXPECT_TRUE(destroyed_handler_ran);
  EXPECT_TRUE(modal.IsDestroyed());
}

TEST(Timer, PeriodChangesAtRunTimeAndZeroStops) {
  Form form(Design("timer"));
  form.Load();
  Timer timer(form, 0);
  int ticks = 0;
  timer.OnTick = [&] { ++ticks; };
  PumpFor(100);
  EXPECT_EQ(ticks, 0) << "period 0 is stopped";

  timer.SetPeriod(10);
  EXPECT_EQ(timer.Period(), 10);
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 5; }));

  timer.SetPeriod(0);
  EXPECT_EQ(timer.Period(), 0);
  const int stopped_at = ticks;
  PumpFor(150);
  EXPECT_EQ(ticks, stopped_at);

  timer.SetPeriod(400);
  PumpFor(150);
  EXPECT_EQ(ticks, stopped_at) << "a long period does not tick early";
  EXPECT_TRUE(PumpUntil([&] { return ticks > stopped_at; }));
}

TEST(Form, PositionChangedOncePerActualMoveWhateverMovedIt) {
  Form form(Design("mover", {300, 300}));
  int changes = 0;
  form.OnPositionChanged = [&] { ++changes; };
  form.Load();
  ASSERT_TRUE(PumpUntil([&] { return test::probe::IsShownOnScreen(form.SystemHandle()); }));
  PumpFor(100);
  changes = 0;

  form.MoveTo({320, 310});
  EXPECT_EQ(changes, 1) << "raised synchronously inside the move";
  EXPECT_EQ(form.Position(), (Point{320, 310}));
  PumpFor(200);  // the server's confirmation of the same move adds nothing
  EXPECT_EQ(changes, 1);

  form.MoveTo({320, 310});
  PumpFor(100);
  EXPECT_EQ(changes, 1) << "a move to where the window is raises nothing";

  // A move by another client (as a window manager would do).
  test::probe::MoveWindowExternally(form.SystemHandle(), {400, 420});
  EXPECT_TRUE(PumpUntil([&] { return form.Position() == Point{400, 420}; }));
  PumpFor(100);
  EXPECT_EQ(changes, 2);
}

TEST(Form, MovesReplacedBeforeTheServerConfirmsThemReportNothingLater) {
  // Unmanaged, so the server confirms each move as asked, one by one.
  FormDesign design = Design("quick mover", {300, 300});
  design.frame = FrameStyle::Floating;
  Form form(design);
  std::vector<Point> seen;
  form.OnPositionChanged = [&] { seen.push_back(form.Position()); };
  form.Load();
  ASSERT_TRUE(PumpUntil([&] { return test::probe::IsShownOnScreen(form.SystemHandle()); }));
  PumpFor(100);
  seen.clear();

  // As the markers move: left then top, there and back, in one go.
  const std::vector<Point> moves = {{350, 300}, {350, 340}, {300, 340}, {350, 340}, {360, 345}};
  for (const Point p : moves) form.MoveTo(p);
  EXPECT_EQ(seen, moves) << "each raised inside its move";
  PumpFor(300);  // the confirmations of the replaced moves arrive
  EXPECT_EQ(seen, moves) << "a confirmation of a replaced move is no change";
  EXPECT_EQ(form.Position(), (Point{360, 345}));
  EXPECT_EQ(test::probe::WindowOrigin(form.SystemHandle()), (Point{360, 345}))
      << "the last move stands on the server";

  // Back to a place whose confirmation the toolkit saw last, then away again.
  form.MoveTo({350, 340});
  form.MoveTo({360, 345});
  PumpFor(300);
  EXPECT_EQ(test::probe::WindowOrigin(form.SystemHandle()), (Point{360, 345}));
  EXPECT_EQ(seen.size(), moves.size() + 2);
}

TEST(Form, MouseOverTheClientAreaAndAPressFollowedUntilItsRelease) {
  FormDesign design = Design("mouse", {300, 300});
  design.frame = FrameStyle::Floating;
  design.cursor = CursorShape::Hand;
  Form form(design);
  std::vector<std::string> events;
  form.OnLeftButtonDown = [&](Point at) { events.push_back("down " + std::to_string(at.x) + "," + std::to_string(at.y)); };
  form.OnLeftButtonUp = [&](Point at) { events.push_back("up " + std::to_string(at.x) + "," + std::to_string(at.y)); };
  int moves = 0;
  form.OnMouseMove = [&](Point) { ++moves; };
  form.Load();
  ASSERT_TRUE(PumpUntil([&] { return test::probe::IsShownOnScreen(form.SystemHandle()); }));
  EXPECT_TRUE(test::probe::ShowsHandCursor(form));

  moves = 0;
  test::probe::PointerMoveTo({310, 320});
  EXPECT_TRUE(PumpUntil([&] { return moves > 0; })) << "moves come without a button down";
  // Pressed inside, released far outside: the release still comes here.
  test::probe::PointerPress();
  test::probe::PointerMoveTo({700, 600});
  test::probe::PointerRelease();
  EXPECT_TRUE(PumpUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"down 10,20", "up 400,300"}));
}

TEST(Form, MinimiseAndShowCentred) {
  FormDesign design = Design("centre");
  design.frame = FrameStyle::FixedDialog;
  Form form(design);
  form.Load();
  ASSERT_TRUE(PumpUntil([&] { return test::probe::IsShownOnScreen(form.SystemHandle()); }));
  form.ShowCentred();
  const Bounds outer = form.GetBounds();
  EXPECT_NEAR(outer.left + outer.width / 2, 1920 / 2, 1);
  EXPECT_NEAR(outer.top + outer.height / 2, 1080 / 2, 1);
  EXPECT_FALSE(form.IsMinimised());
}

}  // namespace
}  // namespace ostrel::platform
