// "Task Predecessors": the predecessor links of one task, added, edited and
// deleted through the task picker "Predecessor". The project window shows
// it for a task; the chart edits one link through the picker alone.
#pragma once

#include <QPointer>

#include "ProjectEditDialogs.h"
#include "TaskPredecessorRules.h"
#include "Ui/Form.h"
#include "Ui/ImageList.h"

class QTreeWidgetItem;
class TaskTreeNode;

namespace Ui {
class TButton;
class TListView;
class TPanel;
}  // namespace Ui

class TTaskPredecessorsForm final : public Ui::Form, public Views::TaskPredecessorsDialog {
public:
  explicit TTaskPredecessorsForm(QWidget* parent = nullptr);
  ~TTaskPredecessorsForm() override;

  void show(TaskTreeNode* aTask, bool writable) override;
  // Edits link k of the task in the picker alone; without the write right
  // nothing is shown.
  void editLink(TaskTreeNode* aTask, int k, bool writable);

  void FormShow();
  void AddBtnClick();
  void EditBtnClick();
  void DelLinkBtnClick();
  void ListViewChange();

  Ui::TPanel* TaskNamePanel;
  Ui::TListView* ListView;
  Ui::TButton* AddBtn;
  Ui::TButton* EditBtn;
  Ui::TButton* DelLinkBtn;
  Ui::TButton* CloseBtn;
  // The link pictures by type (4 to 7 between summary tasks), and one
  // composed picture per listed link, emptied when the form closes.
  Ui::ImageList ImageList2{23, 16};
  Ui::ImageList ImageList1{23, 16};

  TaskTreeNode* task = nullptr;
  bool canEdit = false;
  QTreeWidgetItem* nodeAfterTask = nullptr;

protected:
  void formShow() override;
  void formClose(Ui::CloseAction& action) override;

private:
  void fillTaskTree();
  // Refills the list; `select` is the row chosen afterwards (-1: none).
  void fillLinkList(int select = -1);
  // Add (link < 0) or edit link `link` through the picker.
  void editLinkDialog(int link);
  void presetFromLink(int link);
  void applyPick(int link);
  // A duplicate link (message 103) or a lag that is no duration (222).
  static void refusedLink(TaskDialogs::LinkChange why);
};

extern QPointer<TTaskPredecessorsForm> TaskPredecessorsForm;
