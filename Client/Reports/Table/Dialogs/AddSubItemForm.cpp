/*
 * Lets the user tick report levels in a list with check boxes. FormShow takes the entries for
 * fParentItem into fClasses and mirrors them row by row; a changed row goes to RepIterChLBChange,
 * which has checkPickerEntry update fClasses and then writes the marks back to the list. fFilling
 * guards both, so that the form's own writes are not handled as clicks.
 */
#include "AddSubItemForm.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "GuardedCall.h"
#include "LevelIcons.h"
#include "ReportIterator.h"
#include "ReportLevels.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TAddSubItemForm> AddSubItemForm;

TAddSubItemForm::TAddSubItemForm(QWidget* parent) : Ui::Form("AddSubItemForm", "TAddSubItemForm", parent) {
  setWindowTitle(QStringLiteral("Available Items"));
  setMinimumSize(100, 100);
  resize(280, 300);
  auto* layout = new QVBoxLayout(this);
  RepIterChLB = new Ui::TListView(this, "RepIterChLB");
  RepIterChLB->setViewStyle(Ui::TListView::Report);
  RepIterChLB->addColumn(QString(), 230);
  RepIterChLB->setCheckBoxes(true);
  // Keys reach the rows: space checks the current entry.
  RepIterChLB->setFocusProxy(RepIterChLB->currentView());
  layout->addWidget(RepIterChLB, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  OKBtn = new Ui::TButton(this, "OKBtn");
  OKBtn->setText(QStringLiteral("OK"));
  OKBtn->setDefault(true);
  OKBtn->setModalResult(Ui::ModalResult::Ok);
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  RepIterChLB->OnItemChanged = [this](int row) { ClientProgram::guarded([&] { RepIterChLBChange(row); }); };
}

void TAddSubItemForm::FormShow() {
  registerReportLevels();
  fFilling = true;
  fClasses = ReportDesignDialogs::pickerEntries(fParentItem);
  RepIterChLB->clear();
  // Row i of the list shows fClasses[i]. RepIterChLBChange indexes fClasses by the row it gets, so
  // nothing may be skipped or sorted here.
  for (const auto& [level, checked] : fClasses) {
    const int row = RepIterChLB->addItem(QString::fromStdString(level->getName()));
    RepIterChLB->model()->item(row)->setIcon(ReportDesignDialogs::levelIcon(*level));
    RepIterChLB->setItemChecked(row, checked);
  }
  if (!fClasses.empty()) RepIterChLB->setSelectedIndex(0);
  fFilling = false;
}

void TAddSubItemForm::RepIterChLBChange(int row) {
  // Drops the changes caused by filling and rows without an entry; the cast below needs row to be
  // at least 0.
  if (fFilling || row < 0 || row >= static_cast<int>(fClasses.size())) return;
  const bool topLevel = fParentItem == nullptr;
  ReportDesignDialogs::checkPickerEntry(fClasses, static_cast<std::size_t>(row), RepIterChLB->itemChecked(row),
                                        topLevel);
  fFilling = true;
  // One click may alter other entries too, as when only one top level can stay checked, so every
  // row is written again and not just the clicked one.
  for (std::size_t i = 0; i < fClasses.size(); ++i)
    RepIterChLB->setItemChecked(static_cast<int>(i), fClasses[i].second);
  fFilling = false;
}
