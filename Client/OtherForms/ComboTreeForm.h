// "Predecessor": the predecessor task picked from a tree of the project's
// tasks, with the link type and lag. The caller fills the tree (node object
// = the task's id, image index = its mark: 1 a task, 2 the task whose
// predecessors are edited, which is skipped over), preselects a node and,
// for an edit, the type and lag; after OK it reads the selected node.
#pragma once

#include <QPointer>
#include <cstdint>
#include <vector>

#include "Ui/Form.h"
#include "Ui/Timer.h"

class QTreeWidgetItem;

namespace Ui {
class TButton;
class TComboBox;
class TEdit;
class TLabel;
class TStatusBar;
class TTreeView;
}  // namespace Ui

class TComboTreeForm final : public Ui::Form {
public:
  explicit TComboTreeForm(QWidget* parent = nullptr);
  ~TComboTreeForm() override;

  // The caller's filling: a node for a task under `parent` (null: top level).
  QTreeWidgetItem* addTask(QTreeWidgetItem* parent, const QString& caption, std::uint32_t taskId, int mark);
  // The selected node's task id; 0 without a selection.
  std::uint32_t selectedTaskId() const;
  // Every node in index order (depth first).
  std::vector<QTreeWidgetItem*> nodesInOrder() const;

  void FormShow();
  void ExpButtonClick();
  void CollButtonClick();
  void OKButtonClick();
  void CancelButtonClick();
  // Before a selection change; false refuses it.
  bool TTViewChanging(QTreeWidgetItem* node);
  void TTViewChange();
  void Timer1Timer();

  Ui::TLabel* Label1;
  Ui::TComboBox* PredTypeCB;
  Ui::TLabel* Label2;
  Ui::TEdit* LagEdit;
  Ui::TTreeView* TTView;
  Ui::TButton* OKButton;
  Ui::TButton* CancelButton;
  Ui::TButton* ExpButton;
  Ui::TButton* CollButton;
  Ui::TStatusBar* StatusBar1;
  Ui::Timer Timer1;

  int fBarredIndex = 0;
  int fLastIndex = 0;

protected:
  void formShow() override;

private:
  void currentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  int indexOf(const QTreeWidgetItem* node) const;
  void select(QTreeWidgetItem* node);

  bool fReverting = false;
};

extern QPointer<TComboTreeForm> ComboTreeForm;
