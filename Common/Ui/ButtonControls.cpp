/*
 * Turns Qt buttons and boxes into registered components. TButton adds the step that hands its
 * modal result to a form, and TRadioGroup manages a set of radio buttons of its own. In that group
 * a button's place in fButtons is also its id in the QButtonGroup and decides its grid cell, so
 * the three must stay in step.
 */
#include "ButtonControls.h"

#include <QButtonGroup>
#include <QGridLayout>

#include "Components.h"
#include "Form.h"

namespace Ui {

TButton::TButton(QWidget* parent, std::string_view name, const char* className)
    : QPushButton(parent) {
  registerComponent(this, name, className);
  connect(this, &QPushButton::clicked, this, [this] {
    if (fModalResult == ModalResult::None) return;
    // The walk goes up through any panels in between, and the nearest Form takes the result;
    // without one the click has no modal effect.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
      if (auto* form = dynamic_cast<Form*>(w)) {
        form->setModalResult(fModalResult);
        return;
      }
    }
  });
}

TBitBtn::TBitBtn(QWidget* parent, std::string_view name, const char* className)
    : TButton(parent, name, className) {}

TCheckBox::TCheckBox(QWidget* parent, std::string_view name, const char* className)
    : QCheckBox(parent) {
  registerComponent(this, name, className);
}

TRadioButton::TRadioButton(QWidget* parent, std::string_view name, const char* className)
    : QRadioButton(parent) {
  registerComponent(this, name, className);
}

TGroupBox::TGroupBox(QWidget* parent, std::string_view name, const char* className)
    : QGroupBox(parent) {
  registerComponent(this, name, className);
}

TRadioGroup::TRadioGroup(QWidget* parent, std::string_view name, const char* className)
    : QGroupBox(parent), fGroup(new QButtonGroup(this)), fGrid(new QGridLayout(this)) {
  fGroup->setExclusive(true);
  registerComponent(this, name, className);
  // idClicked follows clicks, not setChecked, so choosing an item through setItemIndex does not
  // run OnClick.
  connect(fGroup, &QButtonGroup::idClicked, this, [this](int) {
    if (OnClick) OnClick();
  });
}

void TRadioGroup::setItems(const QStringList& items) {
  // Read before the deletion, because the checked id is lost with the buttons.
  const int keep = itemIndex();
  // Deleting a button also takes it out of the button group and the layout.
  for (QRadioButton* b : fButtons) delete b;
  fButtons.clear();
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    fGroup->addButton(b, i);
    fButtons.push_back(b);
  }
  relayout();
  // With item 2 chosen, three new items keep the choice, while two new items leave none chosen.
  setItemIndex(keep < itemCount() ? keep : -1);
}

QStringList TRadioGroup::items() const {
  QStringList out;
  for (QRadioButton* b : fButtons) out << b->text();
  return out;
}

QString TRadioGroup::item(int i) const { return button(i) ? button(i)->text() : QString(); }

void TRadioGroup::setItem(int i, const QString& text) {
  if (QRadioButton* b = button(i)) b->setText(text);
}

// Qt returns -1 when no button is checked, which is this class's value for none.
int TRadioGroup::itemIndex() const { return fGroup->checkedId(); }

void TRadioGroup::setItemIndex(int i) {
  if (QRadioButton* b = button(i)) {
    b->setChecked(true);
    return;
  }
  // Unchecking needs the group's exclusivity off for a moment.
  fGroup->setExclusive(false);
  for (QRadioButton* b : fButtons) b->setChecked(false);
  fGroup->setExclusive(true);
}

void TRadioGroup::setColumns(int n) {
  // relayout divides by the column count, so it must be at least 1.
  fColumns = n < 1 ? 1 : n;
  relayout();
}

QRadioButton* TRadioGroup::button(int i) const {
  if (i < 0 || i >= itemCount()) return nullptr;
  return fButtons[static_cast<size_t>(i)];
}

void TRadioGroup::relayout() {
  // Items fill the columns top to bottom, as many rows as the longest column.
  const int n = itemCount();
  // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, and item 4 lands in row 1, column
  // 1. With no items rows is 0, but the loop that divides by it does not run.
  const int rows = (n + fColumns - 1) / fColumns;
  for (QRadioButton* b : fButtons) fGrid->removeWidget(b);
  for (int i = 0; i < n; ++i) fGrid->addWidget(fButtons[static_cast<size_t>(i)], i % rows, i / rows);
}

}  // namespace Ui
