// Mouse editing of the Gantt chart: the drag controller against a fake
// surface, then the widget driven by real mouse events offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../FakeGanttProvider.h"
#include "CalendarGraph.h"
#include "GanttDragController.h"
#include "GanttGeometry.h"
#include "Platform/_localefacts.h"
#include "Ui/Application.h"
#include "Ui/RecordingCanvas.h"

namespace {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Ui::MouseButton;

// Exercises mouse editing at two levels. The first fixture calls the drag controller directly with
// a surface that records shapes, cursors and dialogs; the second builds the real widget over the
// same provider and sends it Qt events. Both take their coordinates from helpers that read the
// chart state st points to, so the widget fixture redirects it after building the chart. The
// clock, first weekday and epoch offset are global, hence set in SetUp and put back in TearDown.
// As the provider records edits without applying them, bars stay put throughout a test.
GDateTime gNow(2024, 3, 13, 10, 0, 0, 0);
GDateTime fixedNow() { return gNow; }
GDateTime day(int d, int h = 0) { return GDateTime(2024, 3, d, h, 0, 0, 0); }

// Keeps the XOR shapes on screen: drawing one twice removes it.
class FakeSurface final : public GanttDragSurface {
public:
  using Shape = std::tuple<int, int, int, int, int>;
  std::multiset<Shape> shown;
  int cursor = 0;
  bool captured = true;
  bool timer = false;
  int repaints = 0;
  int invalidates = 0;
  bool frozen = false;
  // The object, the link index and whether the surface was frozen at the moment of the call.
  std::vector<std::tuple<Vexil::Odb::OdbObject*, int, bool>> dialogs;
  std::vector<int> changed;

  // An empty set after a drag shows that each frame or line was drawn a second time at exactly the
  // same coordinates, or wiped by a repaint.
  void toggle(Shape s) {
    auto it = shown.find(s);
    if (it != shown.end())
      shown.erase(it);
    else
      shown.insert(s);
  }
  // The leading 0 or 1 keeps a frame and a line with the same four coordinates apart.
  void xorFrame(const Ui::Rect& r) override { toggle({0, r.left, r.top, r.right, r.bottom}); }
  void xorLine(Ui::Point a, Ui::Point b) override { toggle({1, a.x, a.y, b.x, b.y}); }
  void setDragCursor(int id) override { cursor = id; }
  int dragCursor() const override { return cursor; }
  bool mouseCaptured() const override { return captured; }
  void setAutoScrollTimer(bool on) override { timer = on; }
  void repaintNow() override {
    ++repaints;
    shown.clear();  // a full paint wipes the feedback
  }
  void invalidate() override {
    ++invalidates;
    shown.clear();
  }
  void freeze() override { frozen = true; }
  void unfreeze() override { frozen = false; }
  void editPredecessors(Vexil::Odb::OdbObject* o, int k) override { dialogs.emplace_back(o, k, frozen); }
  void barChanged(int line) override { changed.push_back(line); }
};

class GanttMouse : public ::testing::Test {
protected:
  void SetUp() override {
    Vexil::DateTime::setNowSource(&fixedNow);
    Vexil::Platforms::setFirstDayOfWeekOverride(0);
    // Read after the weekday override is in place, and read again in TearDown once the override is
    // lifted, so that later tests do not inherit this one's value.
    TimeScale::readEpochOffset();
    p.add(day(5), day(8));    // line 0
    p.add(day(11), day(13));  // line 1, after line 0
    p.add(day(5), day(8));    // line 2
    p.lines[1].preds.push_back({0, 2, 0xFF0000});
    s.fProvider = &p;
    s.fClient = {800, 300};
    Ui::RecordingCanvas measure;
    s.fScale.fWidth = 800;
    s.fScale.setZoom(4, false, &p, measure);
    s.fScale.fKeepOrigin = true;
    // Monday 4 March, a day before the earliest bar, which leaves room to drag a start edge to the
    // left.
    s.fScale.fOrigin = day(4);
    p.rowHeights(s.fRowHeights, s.fRowTops);
  }
  void TearDown() override {
    Vexil::DateTime::setNowSource(nullptr);
    Vexil::Platforms::setFirstDayOfWeekOverride(-1);
    TimeScale::readEpochOffset();
  }
  // Positions in the chart being driven (the widget measures real fonts).
  int xs(int line) { return GanttGeometry(*st).x(p.lines[line].start); }
  int xe(int line) { return GanttGeometry(*st).x(p.lines[line].end); }
  // Half of the provider's default row height of 18.
  int yMid(int line) { return GanttGeometry(*st).rowTop(line) + 9; }
  // The scale counts x from its own zero, so the origin's offset is added to a client x first.
  GDateTime dateAt(int x) { return st->fScale.xToDate(x + st->fScale.originX()); }
  void press(int x, int y) { c.mouseDown(MouseButton::Left, 0, x, y); }
  void move(int x, int y) { c.mouseMove(0, x, y); }
  void release(int x, int y) { c.mouseUp(MouseButton::Left, 0, x, y); }

  FakeGanttProvider p;
  GanttChartState s;
  // Points to the state the helpers measure; the widget fixture redirects it to the chart's own.
  GanttChartState* st = &s;
  FakeSurface f;
  // Declared after the state and the surface because members are built in that order and the
  // controller is given both.
  GanttDragController c{s, f};
};

TEST_F(GanttMouse, PressZones) {
  struct Case {
    int dx;  // from the start edge; negative: from the end edge
    int mode;
    bool pending;
  };
  // Two and three pixels inside an edge grab that edge. Five pixels in is the body, where mode 0
  // with pending set means the gesture is still undecided.
  for (Case k : {Case{2, 1, false}, Case{3, 1, false}, Case{5, 0, true}, Case{-2, 2, false}, Case{-3, 2, false}}) {
    int x = k.dx >= 0 ? xs(0) + k.dx : xe(0) + k.dx;
    press(x, yMid(0));
    EXPECT_EQ(c.fDragMode, k.mode) << k.dx;
    EXPECT_EQ(c.fPending, k.pending) << k.dx;
    EXPECT_EQ(c.fDragLine, 0);
    release(x, yMid(0));
    // The release also brings the controller back to idle, so the next case starts afresh.
    EXPECT_EQ(c.fDragMode, GanttDragController::kIdle);
  }
  // Header, empty space, other buttons and a read-only chart: no drag.
  press(xs(0) + 10, 10);
  EXPECT_EQ(c.fDragMode, GanttDragController::kIdle);
  press(xe(0) + 30, yMid(0));
  EXPECT_EQ(c.fDragMode, GanttDragController::kIdle);
  // The same spot starts an edge drag with the left button, so the button alone makes the
  // difference here; the read-only press below reuses the spot for the same reason.
  c.mouseDown(MouseButton::Right, 0, xs(0) + 2, yMid(0));
  EXPECT_EQ(c.fDragMode, GanttDragController::kIdle);
  s.fReadOnly = true;
  press(xs(0) + 2, yMid(0));
  EXPECT_EQ(c.fDragMode, GanttDragController::kIdle);
  EXPECT_TRUE(p.calls.empty());
}

TEST_F(GanttMouse, HoverCursors) {
  // No button has been pressed, so these moves set the cursor without starting a drag: 1 at the
  // start edge, 2 at the end edge, 3 over the body and 0 off the bar.
  move(xs(0) + 1, yMid(0));
  EXPECT_EQ(f.cursor, 1);
  move(xe(0) - 1, yMid(0));
  EXPECT_EQ(f.cursor, 2);
  move(xs(0) + 20, yMid(0));
  EXPECT_EQ(f.cursor, 3);
  move(xe(0) + 40, yMid(0));
  EXPECT_EQ(f.cursor, 0);
}

TEST_F(GanttMouse, BodyPressMovesOnlyBeyondFivePixels) {
  int x = xs(0) + 20;
  press(x, yMid(0));
  // Five pixels to either side still count as a click; the sixth, tried below, turns the press
  // into a move.
  move(x + 5, yMid(0));
  move(x - 5, yMid(0) + 3);
  EXPECT_TRUE(c.fPending);
  EXPECT_EQ(c.fDragMode, GanttDragController::kMove);  // zone 0, still undecided
  release(x + 5, yMid(0));
  EXPECT_TRUE(p.calls.empty()) << "a click is no move";

  press(x, yMid(0));
  move(x + 6, yMid(0));
  EXPECT_FALSE(c.fPending);
  EXPECT_EQ(c.fDragMode, GanttDragController::kMove);
  EXPECT_EQ(f.cursor, 1);
  move(x + 40, yMid(0));
  release(x + 40, yMid(0));
  ASSERT_EQ(p.calls.size(), 1u);
  EXPECT_EQ(p.calls[0].what, "setStart");
  EXPECT_TRUE(p.calls[0].move);
  // A move shifts the start by the distance dragged, not to the date under the pointer: pressed 20
  // pixels into the bar and released at 60, it moves by 40.
  EXPECT_EQ(p.calls[0].date, s.fScale.xToDate(s.fScale.dateToX(day(5)) + 40));
  EXPECT_TRUE(f.shown.empty());
  // The list has been filling since the start of the test, so it covers the click as well as the
  // move.
  EXPECT_EQ(f.changed, (std::vector<int>{0, 0}));
}

TEST_F(GanttMouse, EdgeDragsSetTheDateOfThePixelToTheMinute) {
  press(xs(0) + 2, yMid(0));
  move(xs(0) - 30, yMid(0));
  move(xs(0) - 47, yMid(0) + 5);
  EXPECT_FALSE(f.shown.empty());
  release(xs(0) - 47, yMid(0) + 5);
  EXPECT_TRUE(f.shown.empty());
  press(xe(0) - 2, yMid(0));
  move(xe(0) + 10, yMid(0));
  // Released 23 pixels beyond the last move, which shows that the release point decides the date.
  release(xe(0) + 33, yMid(0));
  ASSERT_EQ(p.calls.size(), 2u);
  EXPECT_EQ(p.calls[0].what, "setStart");
  EXPECT_FALSE(p.calls[0].move);
  // The two pixels between the edge and the press are not made up for: the date is that of the
  // release pixel itself.
  EXPECT_EQ(p.calls[0].date, dateAt(xs(0) - 47));
  EXPECT_EQ(p.calls[1].what, "setEnd");
  EXPECT_EQ(p.calls[1].date, dateAt(xe(0) + 33));
  // 60000 milliseconds are a minute, so the remainder is zero when no seconds are left over.
  for (const auto& call : p.calls) EXPECT_EQ(call.date.msOfDay() % 60000, 0);
  // Back where it was pressed: nothing changes.
  press(xs(0) + 2, yMid(0));
  move(xs(0) - 30, yMid(0));
  release(xs(0) + 2, yMid(0));
  press(xe(0) - 2, yMid(0));
  release(xe(0) - 2, yMid(0));
  EXPECT_EQ(p.calls.size(), 2u);
  EXPECT_TRUE(f.shown.empty());
}

TEST_F(GanttMouse, DragOntoAnotherBarLinksIt) {
  int x = xs(0) + 20;
  press(x, yMid(0));
  move(x, yMid(1));  // reaches the next line: a link drag framing the pressed bar
  EXPECT_EQ(c.fDragMode, GanttDragController::kLink);
  EXPECT_EQ(f.cursor, 4);
  EXPECT_EQ(f.shown.size(), 1u);
  move(xs(1) + 10, yMid(1));  // over line 1's bar: framed as the target
  EXPECT_EQ(c.fLinkTarget, 1);
  EXPECT_EQ(f.shown.size(), 3u);  // source frame, target frame, rubber line
  move(xs(1) + 12, yMid(1) + 50);  // off any bar: the target frame goes
  EXPECT_EQ(c.fLinkTarget, -1);
  EXPECT_EQ(f.shown.size(), 2u);
  move(-40, yMid(1));  // a link drag never scrolls
  EXPECT_FALSE(f.timer);
  EXPECT_EQ(s.fScale.fOrigin, day(4));
  move(xs(1) + 10, yMid(1));
  release(xs(1) + 10, yMid(1));
  ASSERT_EQ(p.calls.size(), 1u);
  EXPECT_EQ(p.calls[0].what, "addLink");
  EXPECT_EQ(p.calls[0].line, 1);
  // The pressed bar becomes the predecessor, and the bar under the release becomes the successor.
  EXPECT_EQ(p.calls[0].other, 0);
  EXPECT_EQ(p.calls[0].type, 2);
  EXPECT_GE(f.invalidates, 1);
  // Released over no bar: no link, and all feedback erased.
  f = FakeSurface();
  // Assigning into f resets it in place, so the controller keeps working with the same surface
  // object.
  press(x, yMid(0));
  move(x, yMid(2));
  move(xe(2) + 60, yMid(2));
  release(xe(2) + 60, yMid(2));
  EXPECT_EQ(p.calls.size(), 1u);
  EXPECT_TRUE(f.shown.empty());
}

TEST_F(GanttMouse, ClickOnALinkOpensThePredecessorsFrozen) {
  // Line 1's finish-to-start link runs down at xs(1) - 10 from line 1 to line 0.
  int vx = xs(1) - 10;
  // Halfway between the two rows, where the link's vertical part is clear of both bars.
  int vy = (yMid(0) + yMid(1)) / 2;
  press(vx + 2, vy);
  ASSERT_EQ(f.dialogs.size(), 1u);
  EXPECT_EQ(std::get<0>(f.dialogs[0]), p.lineObject(1));
  EXPECT_EQ(std::get<1>(f.dialogs[0]), 0);
  EXPECT_TRUE(std::get<2>(f.dialogs[0])) << "frozen while the dialog runs";
  EXPECT_FALSE(f.frozen);
  // Three pixels off the line misses, while the two pixels above still hit.
  press(vx - 3, vy);
  press(xs(1) - 3, yMid(1) + 3);  // inside the arrowhead, off the segments
  EXPECT_EQ(f.dialogs.size(), 1u);
  p.objects = false;  // no object behind the line: nothing opens
  press(vx, vy);
  EXPECT_EQ(f.dialogs.size(), 1u);
}

TEST_F(GanttMouse, HeldLeftOfTheChartScrollsOneIntervalATick) {
  press(xe(0) - 2, yMid(0));
  move(100, yMid(0));
  move(-20, yMid(0));
  EXPECT_TRUE(f.timer);
  // The move out of the chart scrolls at once, from 4 to 3 March. The three ticks go on to 2
  // March, 1 March and 29 February, 2024 being a leap year, which makes four repaints in all.
  EXPECT_EQ(s.fScale.fOrigin, day(3));
  EXPECT_EQ(c.fTimerPoint.x, -20);
  for (int tick = 0; tick < 3; ++tick) c.timerTick();
  EXPECT_EQ(s.fScale.fOrigin, GDateTime(2024, 2, 29));
  EXPECT_EQ(f.repaints, 4);
  EXPECT_FALSE(f.shown.empty()) << "the feedback follows the content";
  move(300, yMid(0));
  EXPECT_FALSE(f.timer);
  release(300, yMid(0));
  ASSERT_EQ(p.calls.size(), 1u);
  EXPECT_EQ(p.calls[0].what, "setEnd");
  // dateAt reads the scrolled origin, so pixel 300 stands for an earlier date than it did at the
  // press.
  EXPECT_EQ(p.calls[0].date, dateAt(300));
  EXPECT_TRUE(f.shown.empty());
}

TEST_F(GanttMouse, DragWithoutCaptureIsDropped) {
  f.captured = false;
  press(xs(0) + 2, yMid(0));
  move(xs(0) - 10, yMid(0));
  move(xs(0) - 20, yMid(0));
  move(xs(0) - 30, yMid(0));
  // Three moves without capture leave the drag alive; the fourth ends it, and the release then has
  // nothing to commit.
  EXPECT_EQ(c.fDragMode, GanttDragController::kChangeStart);
  move(xs(0) - 40, yMid(0));  // more than two moves counted
  EXPECT_EQ(c.fDragMode, GanttDragController::kIdle);
  EXPECT_GE(f.invalidates, 1);
  release(xs(0) - 40, yMid(0));
  EXPECT_TRUE(p.calls.empty());
}

// The widget, driven by mouse events on its window.
class GanttMouseWidget : public GanttMouse {
protected:
  // Runs before a fixture object is constructed. That matters because host is a QWidget member,
  // and Qt needs the application to exist before a widget is made.
  static void SetUpTestSuite() { Ui::ensureApplication(); }
  void SetUp() override {
    // The base fixture fills the provider and fixes the clock before the chart is built on them.
    GanttMouse::SetUp();
    chart = std::make_unique<CalendarGraph>(&host, &p);
    chart->widget()->resize(800, 300);
    chart->repaint();
    chart->state().fScale.fKeepOrigin = true;
    chart->state().fScale.fOrigin = day(4);
    // Paints again with the pinned origin, so that the buffer shows the same layout the helpers
    // compute from the state.
    chart->repaint();
    st = &chart->state();
  }
  void TearDown() override {
    // The chart goes first, while its provider and the fixed clock are still in place.
    chart.reset();
    // The hook is static and a test's lambda captures its locals by reference, so leaving it set
    // would let a later test call into dead variables.
    CalendarGraph::setPredecessorsDialog(nullptr);
    GanttMouse::TearDown();
  }
  // The changed button is given as left even for moves; held is the state after the event, which
  // is why releases pass NoButton. sendEvent runs the handlers before it returns, so results can
  // be checked straight away.
  void send(QEvent::Type type, int x, int y, Qt::MouseButtons held) {
    QPointF at(x, y);
    QMouseEvent e(type, at, chart->widget()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(chart->widget(), &e);
  }
  QWidget host;
  std::unique_ptr<CalendarGraph> chart;
};

TEST_F(GanttMouseWidget, FeedbackLeavesTheBufferAsItWas) {
  // A deep copy, so painting into the buffer later cannot alter the reference picture.
  QImage before = chart->buffer().image().copy();
  int x = xs(0) + 20;
  send(QEvent::MouseButtonPress, x, yMid(0), Qt::LeftButton);
  send(QEvent::MouseMove, x + 10, yMid(0), Qt::LeftButton);
  send(QEvent::MouseMove, x + 30, yMid(0), Qt::LeftButton);
  EXPECT_NE(chart->buffer().image(), before) << "the moving frame shows";
  EXPECT_EQ(chart->cursorId(), 1);
  send(QEvent::MouseMove, x + 45, yMid(0) + 4, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, x + 45, yMid(0) + 4, Qt::NoButton);
  // Since the provider leaves the bar's dates alone, any pixel that differs here would be feedback
  // that was not erased.
  EXPECT_EQ(chart->buffer().image(), before);
  ASSERT_EQ(p.calls.size(), 1u);
  EXPECT_TRUE(p.calls[0].move);

  send(QEvent::MouseButtonPress, xe(0) - 2, yMid(0), Qt::LeftButton);
  send(QEvent::MouseMove, xe(0) + 25, yMid(0), Qt::LeftButton);
  send(QEvent::MouseMove, xe(0) + 60, yMid(0), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, xe(0) + 60, yMid(0), Qt::NoButton);
  EXPECT_EQ(chart->buffer().image(), before);
  EXPECT_EQ(p.calls.back().what, "setEnd");
}

TEST_F(GanttMouseWidget, LinkClickOpensTheDialogWhileFrozen) {
  std::vector<std::pair<Vexil::Odb::OdbObject*, int>> seen;
  bool frozenMeanwhile = false;
  CalendarGraph::setPredecessorsDialog([&](Vexil::Odb::OdbObject* o, int k) {
    seen.emplace_back(o, k);
    // Sampled inside the callback, because the chart is unfrozen again by the time the press
    // returns.
    frozenMeanwhile = chart->frozen();
  });
  int vx = xs(1) - 10, vy = (yMid(0) + yMid(1)) / 2;
  send(QEvent::MouseButtonPress, vx + 1, vy, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, vx + 1, vy, Qt::NoButton);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, p.lineObject(1));
  EXPECT_EQ(seen[0].second, 0);
  EXPECT_TRUE(frozenMeanwhile);
  EXPECT_FALSE(chart->frozen());
}

TEST_F(GanttMouseWidget, AutoScrollTicksMoveTheChart) {
  send(QEvent::MouseButtonPress, xe(0) - 2, yMid(0), Qt::LeftButton);
  send(QEvent::MouseMove, -5, yMid(0), Qt::LeftButton);
  EXPECT_EQ(chart->state().fScale.fOrigin, day(3));
  // Called by hand because no event loop runs between these steps to deliver a timer event.
  chart->dragController().timerTick();  // what the 50 ms timer does
  EXPECT_EQ(chart->state().fScale.fOrigin, day(2));
  send(QEvent::MouseMove, 200, yMid(0), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, 200, yMid(0), Qt::NoButton);
  EXPECT_EQ(p.calls.back().what, "setEnd");
}

}  // namespace

namespace {

TEST_F(GanttMouseWidget, ScrollBarsSendScrollCodes) {
  QScrollBar* h = chart->horizontalScrollBar();
  ASSERT_NE(h, nullptr);
  ASSERT_NE(chart->verticalScrollBar(), nullptr);
  EXPECT_LT(chart->state().fClient.width, 800) << "the bars take their room";
  GDateTime origin = chart->state().fScale.fOrigin;
  // One step back moves the origin by one tick of the minor unit, and the step forward below must
  // land on exactly the same date.
  h->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(chart->state().fScale.fOrigin, TimeScale::previousTick(chart->state().fScale.fMinorUnit, origin));
  h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(chart->state().fScale.fOrigin, origin);
}

}  // namespace

namespace {

TEST_F(GanttMouseWidget, CursorsComeFromTheirPictures) {
  for (const char* name : {"CHANGESTART", "CHANGEEND", "CHANGEPOS", "LINK"}) {
    QPixmap pixmap(QString(":/cursors/%1.png").arg(name));
    // A picture missing from the resources loads as a null pixmap of size 0 by 0, so this also
    // catches a wrong name.
    EXPECT_EQ(pixmap.size(), QSize(32, 32)) << name;
  }
  send(QEvent::MouseMove, xs(0) + 1, yMid(0), Qt::NoButton);
  EXPECT_EQ(chart->cursorId(), 1);
  EXPECT_EQ(chart->widget()->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(chart->widget()->cursor().hotSpot(), QPoint(4, 6));
  // Fifty pixels past the end edge is empty space, where the bitmap cursor must give way to the
  // plain arrow.
  send(QEvent::MouseMove, xe(0) + 50, yMid(0), Qt::NoButton);
  EXPECT_EQ(chart->cursorId(), 0);
  EXPECT_EQ(chart->widget()->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
