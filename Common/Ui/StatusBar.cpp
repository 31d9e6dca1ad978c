/*
 * Shows a row of sunken, fixed-width text labels, kept in a vector in the order they were added.
 * addPanel returns the new label's index, which the accessors look up through panel(): an index
 * out of range reads as 0 or empty text, and a write to it does nothing.
 */
#include "StatusBar.h"

#include <QLabel>

#include "Components.h"

namespace Ui {

TStatusBar::TStatusBar(QWidget* parent, std::string_view name, const char* className)
    : QStatusBar(parent) {
  setSizeGripEnabled(false);
  registerComponent(this, name, className);
}

int TStatusBar::addPanel(int width, const QString& text) {
  auto* label = new QLabel(text, this);
  // Without this QLabel guesses the format, and a text that looks like markup would be drawn as
  // rich text.
  label->setTextFormat(Qt::PlainText);
  label->setFrameShape(QFrame::Panel);
  label->setFrameShadow(QFrame::Sunken);
  label->setFixedWidth(width);
  addWidget(label);
  fPanels.push_back(label);
  return panelCount() - 1;
}

QLabel* TStatusBar::panel(int i) const {
  if (i < 0 || i >= panelCount()) return nullptr;
  return fPanels[static_cast<size_t>(i)];
}

int TStatusBar::panelWidth(int i) const { return panel(i) ? panel(i)->width() : 0; }

void TStatusBar::setPanelWidth(int i, int width) {
  if (QLabel* p = panel(i)) p->setFixedWidth(width);
}

QString TStatusBar::panelText(int i) const { return panel(i) ? panel(i)->text() : QString(); }

void TStatusBar::setPanelText(int i, const QString& text) {
  if (QLabel* p = panel(i)) p->setText(text);
}

}  // namespace Ui
