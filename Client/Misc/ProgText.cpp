/*
 * Draws a progress bar whose text changes colour exactly where the fill ends. rebuildPicture
 * renders the full look above the empty one, and drawPosition copies the left part of the first
 * and the right part of the second. setPosition, which setText and setMaximum also call, draws
 * into the buffer at once instead of waiting for a paint.
 */
#include "ProgText.h"

#include <QWidget>

#include "Ui/Canvas.h"
#include "Ui/Components.h"

TProgText::TProgText(QWidget* parent) : Ui::CustomControl(parent) {
  setClientSize({100, 20});
  if (hasWidget()) Ui::registerComponent(widget(), "", "TProgText");
}

void TProgText::setPosition(int value) {
  fPosition = value;
  // A value out of range is kept but not drawn, so the bar keeps its last look.
  if (value < fMinimum || value > fMaximum) return;
  auto canvas = bufferCanvas();
  drawPosition(*canvas);
  canvas.reset();
  Ui::Size s = clientSize();
  updateRect({0, 0, s.width, s.height});
}

void TProgText::setText(const std::string& text) {
  fText = text;
  rebuildPicture();
  setPosition(fPosition);
}

void TProgText::setMaximum(int value) {
  fMaximum = value;
  setPosition(fPosition);
}

void TProgText::setColor(Ui::Color color) {
  fColor = color;
  rebuildPicture();
}

// The whole width is painted, however wide the status panel is.
void TProgText::rebuildPicture() {
  Ui::Size s = clientSize();
  int w = s.width, h = s.height;
  fPicture.setSize(std::max(1, w), std::max(1, 2 * h));
  auto canvas = fPicture.canvas();
  canvas->setBrush({fColor, Ui::BrushStyle::Solid});
  canvas->fillRect({0, 0, w, h});
  canvas->setBrush({Ui::Colors::clBtnFace, Ui::BrushStyle::Solid});
  canvas->fillRect({0, h, w, 2 * h});
  if (fText.empty()) return;
  canvas->setBackgroundMode(Ui::BackgroundMode::Transparent);
  int x = w / 2 - canvas->textWidth(fText) / 2;
  Ui::Font font = canvas->font();
  font.color = Ui::Colors::clWindow;
  canvas->setFont(font);
  canvas->textOut(x, h / 2 - 7, fText);
  font.color = fColor;
  canvas->setFont(font);
  canvas->textOut(x, h / 2 + h - 7, fText);
}

void TProgText::drawPosition(Ui::Canvas& canvas) {
  Ui::Size s = clientSize();
  int w = s.width, h = s.height;
  // With the range 0 to 100 and a width of 200, position 25 fills 25 * 200 / 100 = 50 pixels; an
  // empty range fills none instead of dividing by zero.
  int fill = fMaximum > fMinimum ? fPosition * w / (fMaximum - fMinimum) : 0;
  if (fPicture.width() != w || fPicture.height() != 2 * h) rebuildPicture();
  if (fill > 0) canvas.drawBitmap(fPicture, {0, 0, fill, h}, {0, 0, fill, h});
  if (fill < w) canvas.drawBitmap(fPicture, {fill, h, w, 2 * h}, {fill, 0, w, h});
}

void TProgText::paint(Ui::Canvas& canvas) {
  setColor(fColor);
  if (fPosition < fMinimum || fPosition > fMaximum) return;
  drawPosition(canvas);
}
