/*
 * Animates a band of shaded vertical lines that enter from the left and bounce between the edges.
 * The timer calls tick, which steps the lines in the buffer and requests an update. Nothing moves
 * until paint has run once and set fPainted.
 */
#include "BegStr.h"

#include <QWidget>
#include <algorithm>

#include "Ui/Canvas.h"
#include "Ui/Components.h"

TBegStr::TBegStr(QWidget* parent) : Ui::CustomControl(parent), fBackground(Ui::resolveColor(Ui::Colors::clBtnFace)) {
  for (int i = 0; i < kLines; ++i) {
    int r = std::max(0, Ui::redOf(fBackground) - 2 * i);
    int g = std::max(0, Ui::greenOf(fBackground) - 2 * i);
    int b = std::max(0, Ui::blueOf(fBackground) - 2 * i);
    fLines[static_cast<size_t>(i)] = {static_cast<std::int16_t>(i - 47), 1, Ui::rgb(r, g, b)};
  }
  if (parent) {
    Ui::registerComponent(widget(), "", "TBegStr");
    setClientSize({parent->width(), parent->height()});
  }
  fTimer.setInterval(kTickMs);
  fTimer.OnTimer = [this] { tick(); };
}

TBegStr::~TBegStr() { fTimer.setEnabled(false); }

void TBegStr::startAnimation() {
  fRunning = true;
  fTimer.setEnabled(true);
}

void TBegStr::stopAnimation() {
  fTimer.setEnabled(false);
  auto canvas = bufferCanvas();
  Ui::Size s = clientSize();
  canvas->setBrush({fBackground, Ui::BrushStyle::Solid});
  canvas->fillRect({0, 0, s.width, s.height});
  canvas.reset();
  updateRect({0, 0, s.width, s.height});
  fRunning = false;
}

void TBegStr::tick() {
  // Before the first paint a tick is dropped.
  if (!fPainted) return;
  auto canvas = bufferCanvas();
  step(*canvas);
  canvas.reset();
  Ui::Size s = clientSize();
  updateRect({0, 0, s.width, s.height});
}

void TBegStr::step(Ui::Canvas& canvas) {
  if (!fPainted) return;
  if (fCounter < 0) ++fCounter;
  Ui::Size s = clientSize();
  for (Line& line : fLines) {
    line.x = static_cast<std::int16_t>(line.x + line.step);
    // fCounter climbs from -49 to 0 with the entering lines, so the left limit stays behind them:
    // after one step it is -48 while the rearmost line is at -46.
    if (line.x <= fCounter || line.x >= s.width) line.step = static_cast<std::int8_t>(-line.step);
    canvas.setPen({line.color});
    canvas.moveTo(line.x, 0);
    canvas.lineTo(line.x, s.height);
  }
}

void TBegStr::paint(Ui::Canvas& canvas) {
  fPainted = true;
  // While running the picture belongs to the timer's steps.
  if (fRunning) return;
  Ui::Size s = clientSize();
  canvas.setBrush({fBackground, Ui::BrushStyle::Solid});
  canvas.fillRect({0, 0, s.width, s.height});
  step(canvas);
}
