#include "HeaderControl.h"

#include <QStandardItemModel>

#include "Components.h"

namespace Ui {

THeaderControl::THeaderControl(QWidget* parent, std::string_view name, const char* className)
    : QHeaderView(Qt::Horizontal, parent), fSections(new QStandardItemModel(this)) {
  setModel(fSections);
  setSectionsClickable(true);
  setSectionResizeMode(QHeaderView::Interactive);
  setStretchLastSection(false);
  setHighlightSections(false);
  setMinimumSectionSize(0);
  registerComponent(this, name, className);
  connect(this, &QHeaderView::sectionClicked, this, [this](int index) {
    if (OnSectionClick) OnSectionClick(index);
  });
  connect(this, &QHeaderView::sectionResized, this, [this](int index, int, int width) {
    setFixedWidth(totalWidth());
    if (!fByCode && OnSectionResize) OnSectionResize(index, width);
  });
}

void THeaderControl::clearSections() {
  fSections->setColumnCount(0);
  setFixedWidth(0);
}

int THeaderControl::addSection(const QString& text, int width) {
  int index = fSections->columnCount();
  fSections->setColumnCount(index + 1);
  fSections->setHeaderData(index, Qt::Horizontal, text);
  setSectionWidth(index, width);
  return index;
}

int THeaderControl::sectionCount() const { return fSections->columnCount(); }

QString THeaderControl::sectionText(int index) const {
  return fSections->headerData(index, Qt::Horizontal).toString();
}

void THeaderControl::setSectionWidth(int index, int width) {
  fByCode = true;
  resizeSection(index, width);
  fByCode = false;
  setFixedWidth(totalWidth());
}

int THeaderControl::totalWidth() const {
  int w = 0;
  for (int i = 0; i < sectionCount(); ++i) w += sectionSize(i);
  return w;
}

}  // namespace Ui
