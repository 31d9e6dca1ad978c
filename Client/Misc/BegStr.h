// TBegStr: the animated banner of the printing-progress window, 48 shaded
// vertical lines sweeping back and forth. A main-thread timer moves them
// every 20 ms; each step draws into the control's picture.
#pragma once

#include <array>
#include <cstdint>

#include "Ui/Color.h"
#include "Ui/CustomControl.h"
#include "Ui/Timer.h"

class TBegStr : public Ui::CustomControl {
public:
  static constexpr int kLines = 48;
  static constexpr int kTickMs = 20;

  explicit TBegStr(QWidget* parent = nullptr);
  ~TBegStr() override;

  void startAnimation();
  void stopAnimation();
  bool running() const { return fRunning; }
  // One step of the animation drawn into the picture (the timer's event).
  void tick();
  Ui::Timer& timer() { return fTimer; }

  int lineX(int i) const { return fLines[static_cast<size_t>(i)].x; }
  Ui::Color lineColor(int i) const { return fLines[static_cast<size_t>(i)].color; }
  Ui::Color background() const { return fBackground; }

protected:
  void paint(Ui::Canvas& canvas) override;

private:
  struct Line {
    std::int16_t x;
    std::int8_t step;
    Ui::Color color;
  };
  void step(Ui::Canvas& canvas);

  Ui::Color fBackground;
  std::array<Line, kLines> fLines;
  int fCounter = -49;
  bool fPainted = false;
  bool fRunning = false;
  Ui::Timer fTimer;
};
