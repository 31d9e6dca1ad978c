// Picks organisation nodes for a report run with check marks.
#pragma once

#include <QPointer>

#include "ReportParams.h"
#include "Ui/Form.h"

class QTreeWidgetItem;

namespace Ui {
class TButton;
class TStatusBar;
class TTreeView;
}  // namespace Ui

class TSelectReportStructuresForm final : public Ui::Form {
public:
  explicit TSelectReportStructuresForm(QWidget* parent = nullptr);

  // 1 with the checked nodes (tree order, a node before its children) in
  // picked; 2 and picked unchanged when cancelled or nothing is checked.
  int execute(ReportObjectList& picked);
  // The run dialog's listed nodes, which start checked (null: none).
  const ReportObjectList* fListed = nullptr;

  Ui::TTreeView* TreeView1 = nullptr;
  Ui::TButton* OKBtn = nullptr;
  Ui::TButton* Button2 = nullptr;
  Ui::TStatusBar* StatusBar1 = nullptr;

  void FormShow();

protected:
  void formShow() override {
    FormShow();
    Ui::Form::formShow();
  }

private:
  QTreeWidgetItem* fRootNode = nullptr;
};

extern QPointer<TSelectReportStructuresForm> SelectReportStructuresForm;
