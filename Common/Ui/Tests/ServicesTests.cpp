// Display check, injectable keyboard and clock, timers, variants and the
// recording canvas's fixed metrics.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Ui/Clock.h"
#include "Ui/Display.h"
#include "Ui/Font.h"
#include "Ui/Keyboard.h"
#include "Ui/RecordingCanvas.h"
#include "Ui/Timer.h"
#include "Ui/Variant.h"

using namespace Ui;

// Each argument suffices alone, whichever of the three positions it takes.
TEST(Display, AnyDisplayOrPlatformIsEnough) {
  EXPECT_FALSE(displayAvailable(nullptr, nullptr, nullptr));
  EXPECT_FALSE(displayAvailable("", "", ""));
  EXPECT_TRUE(displayAvailable("offscreen", nullptr, nullptr));
  EXPECT_TRUE(displayAvailable(nullptr, ":0", nullptr));
  EXPECT_TRUE(displayAvailable(nullptr, nullptr, "wayland-0"));
}

// EXPECT_EXIT runs the block in a child process, so the variables removed here stay set for the
// other tests. The pattern is matched against what the child writes to standard error.
TEST(DisplayDeathTest, WithoutADisplayTheProgramSaysSoAndExitsWithTwo) {
  EXPECT_EXIT(
      {
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        ensureDisplayOrExit("tolmclnt");
      },
      ::testing::ExitedWithCode(2), "tolmclnt: no display available.*QT_QPA_PLATFORM=offscreen");
}

TEST(Keyboard, FakeKeyboardAnswersTheModifierQuestions) {
  FakeKeyboard fake;
  ScopedKeyboard use(fake);
  EXPECT_FALSE(isShiftKeyDown());
  // The modifiers change after the fake is installed, so the queries must read it live rather than
  // from a copy taken by ScopedKeyboard.
  fake.setModifiers(ssShift | ssCtrl);
  EXPECT_TRUE(isShiftKeyDown());
  EXPECT_TRUE(keyboard().isCtrlDown());
  EXPECT_FALSE(keyboard().isAltDown());
}

TEST(Clock, FakeClockIsInjected) {
  FakeClock fake;
  // Read before the fake goes in, as the lower bound for the last check: once the scope ends, the
  // real clock answers again and cannot have gone back.
  std::int64_t real = monotonicClock().milliseconds();
  {
    ScopedClock use(fake);
    fake.set(5);
    fake.advance(200);
    EXPECT_EQ(monotonicClock().milliseconds(), 205);
  }
  EXPECT_GE(monotonicClock().milliseconds(), real);
}

TEST(Timer, FireRunsTheEventAndDisabledTimersStayQuiet) {
  Timer t;
  int fired = 0;
  t.setInterval(300);
  // With no event assigned yet, this call must do nothing; only the second one counts. fire()
  // ignores the enabled flag, so no running timer or event loop is needed.
  t.fire();
  t.OnTimer = [&] { ++fired; };
  t.fire();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(t.interval(), 300);
  EXPECT_FALSE(t.enabled());
}

TEST(Variant, TextConversionsAreLocaleIndependentAndStrict) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> asInt;
    std::optional<double> asDouble;
  } cases[] = {
      {"42", 42, 42.0},
      {" -7 ", -7, -7.0},
      {"2.5", 3, 2.5},
      {"9223372036854775807", INT64_MAX, 9223372036854775807.0},
      {"1,5", std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"12abc", std::nullopt, std::nullopt},
  };
  // "2.5" gives 3 because halves round away from zero. INT64_MAX must be read as an integer first,
  // since a double cannot hold it exactly. toString returns the text untouched, blanks included.
  for (const Case& c : cases) {
    Variant v(c.text);
    EXPECT_EQ(v.toInt64(), c.asInt) << c.text;
    EXPECT_EQ(v.toDouble(), c.asDouble) << c.text;
    EXPECT_EQ(v.toString(), c.text);
  }
  EXPECT_EQ(Variant(std::int64_t{5}).toString(), "5");
  EXPECT_TRUE(Variant().isEmpty());
}

// Size is -height * 72 / 96: height -11 gives 8.25, so 8. The other way, size 10 gives 13.33, so
// -13, and size 16 gives 21.33, so -21.
TEST(Font, SizeAndHeightFollowTheSignRuleAt96Dpi) {
  Font f;
  EXPECT_EQ(f.height, -11);
  EXPECT_EQ(f.size(), 8);
  f.setSize(10);
  EXPECT_EQ(f.height, -13);
  f.setSize(16);
  EXPECT_EQ(f.height, -21);
  EXPECT_EQ(mulDiv(-11, 72, 96), -8);
}

TEST(RecordingCanvas, FixedMetricsAndRecordedState) {
  RecordingCanvas c;
  Font f;
  f.height = -13;
  c.setFont(f);
  // At height -13 each character counts 7 wide: three make 21, and the two umlauts make 14
  // although they take four bytes in UTF-8.
  EXPECT_EQ(c.textWidth("abc"), 21);
  EXPECT_EQ(c.textWidth("äö"), 14) << "characters, not bytes";
  EXPECT_EQ(c.textHeight("x"), 13);
  c.setOrigin({10, 20});
  c.setBrush({Colors::clNavy});
  c.fillRect({0, 0, 5, 5});
  c.setPen({Colors::clRed});
  c.moveTo(1, 1);
  c.lineTo(4, 1);
  // Only fillRect and lineTo record an operation; setters and moveTo do not. ASSERT stops the test
  // here, because the next lines index both entries.
  ASSERT_EQ(c.ops().size(), 2u);
  // Recorded coordinates include the origin: (0, 0, 5, 5) moved by (10, 20).
  EXPECT_EQ(c.ops()[0].rect, (Rect{10, 20, 15, 25}));
  EXPECT_EQ(c.ops()[0].color, Colors::clNavy);
  EXPECT_EQ(c.ops()[1].points, (std::vector<Point>{{11, 21}, {14, 21}}));
  c.setPen({Colors::clRed, 1, PenStyle::Clear});
  c.lineTo(8, 8);
  EXPECT_EQ(c.ops().size(), 2u) << "a clear pen draws nothing";
}
