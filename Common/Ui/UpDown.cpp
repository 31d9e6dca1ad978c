/*
 * Steps a bounded number with two stacked arrow buttons. Both arrows end in step, which takes over
 * a typed number, moves, writes the edit and then calls OnClick.
 */
#include "UpDown.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Components.h"

namespace Ui {

TUpDown::TUpDown(QWidget* parent, std::string_view name, const char* className)
    : QWidget(parent), fUp(new QToolButton(this)), fDown(new QToolButton(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QToolButton* b : {fUp, fDown}) {
    // Holding an arrow down repeats its clicked signal, and with it the step.
    b->setAutoRepeat(true);
    b->setFixedSize(16, 11);
    b->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(b);
  }
  fUp->setArrowType(Qt::UpArrow);
  fDown->setArrowType(Qt::DownArrow);
  connect(fUp, &QToolButton::clicked, this, [this] { stepUp(); });
  connect(fDown, &QToolButton::clicked, this, [this] { stepDown(); });
  setFixedWidth(16);
  registerComponent(this, name, className);
}

// A maximum below the minimum is raised to it, as std::clamp needs ordered bounds: (5, 2) becomes
// 5 to 5.
void TUpDown::setRange(int min, int max) {
  fMin = min;
  fMax = std::max(min, max);
  fPosition = std::clamp(fPosition, fMin, fMax);
}

void TUpDown::setPosition(int position) { fPosition = std::clamp(position, fMin, fMax); }

void TUpDown::step(int delta) {
  // As the platform's spin: a number typed in the edit is where the step
  // starts; other text leaves the last position.
  if (fAssociate) {
    bool typed = false;
    const int number = fAssociate->text().trimmed().toInt(&typed);
    // The typed number is limited before the step: with range 0 to 100, "250" and a down click
    // give 100, then 99.
    if (typed) setPosition(number);
  }
  setPosition(fPosition + delta);
  if (fAssociate) fAssociate->setText(QString::number(fPosition));
  if (OnClick) OnClick();
}

}  // namespace Ui
