/*
 * Builds a standalone header over a model that has columns but no rows. The whole caption is
 * stored under UserRole, while the displayed text is a shortened copy that showCaption() makes
 * again after a resize. The widget's fixed width follows the sum of its sections.
 */
#include "HeaderControl.h"

#include <QStandardItemModel>
#include <QStyle>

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
  // Captions start at the section's left edge and a cut one ends in an
  // ellipsis, rather than losing letters at both ends.
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  registerComponent(this, name, className);
  connect(this, &QHeaderView::sectionClicked, this, [this](int index) {
    if (OnSectionClick) OnSectionClick(index);
  });
  connect(this, &QHeaderView::sectionResized, this, [this](int index, int, int width) {
    // Runs for resizes by the user and by code alike; fByCode keeps the latter from
    // OnSectionResize.
    setFixedWidth(totalWidth());
    showCaption(index);
    if (!fByCode && OnSectionResize) OnSectionResize(index, width);
  });
}

void THeaderControl::clearSections() {
  fSections->setColumnCount(0);
  setFixedWidth(0);
}

int THeaderControl::addSection(const QString& text, int width) {
  int index = fSections->columnCount();
  // The column must exist first, as the model refuses header data for a missing one.
  fSections->setColumnCount(index + 1);
  fSections->setHeaderData(index, Qt::Horizontal, text, Qt::UserRole);
  fSections->setHeaderData(index, Qt::Horizontal, text, Qt::ToolTipRole);
  setSectionWidth(index, width);
  // Needed when width equals the section's current size: Qt then signals no resize, and the
  // caption would stay unset.
  showCaption(index);
  return index;
}

int THeaderControl::sectionCount() const { return fSections->columnCount(); }

QString THeaderControl::sectionText(int index) const {
  return fSections->headerData(index, Qt::Horizontal, Qt::UserRole).toString();
}

void THeaderControl::showCaption(int index) {
  const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
  // A section 80 pixels wide with a header margin of 4 leaves 72 for the text.
  const QString shown = fontMetrics().elidedText(sectionText(index), Qt::ElideRight, sectionSize(index) - margins);
  fSections->setHeaderData(index, Qt::Horizontal, shown);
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
