// The project window's dialogs when the program has installed none: every
// dialog answers its cancel result, as an unattended client does, so a
// command that needs one ends as if the user had cancelled it.
#pragma once

#include "ProjectEditDialogs.h"
#include "ProjectSideDialogs.h"

namespace Views {

// Each accessor returns a reference to a member of this object, so a caller may use the dialog
// only as long as this object lives. The nested structs are declared together with their single
// instance, and the dialogs hold no answers of their own here.
class UnattendedEditDialogs final : public ProjectEditDialogs {
public:
  CheckOutDialog& checkOut() override { return fCheckOut; }
  CheckInDialog& checkIn() override { return fCheckIn; }
  OtherUserConnectDialog& otherUserConnect() override { return fHolder; }
  TaskInformationDialog& taskInformation() override { return fTask; }
  ProjectInfoDialog& projectInfo() override { return fProject; }
  AssignmentsDialog& assignments() override { return fAssignments; }
  TaskPredecessorsDialog& predecessors() override { return fPredecessors; }
  LinkingDialog& linking() override { return fLinking; }

private:
  struct CheckOut final : CheckOutDialog {
    Ui::ModalResult showModal() override { return Ui::ModalResult::Cancel; }
  } fCheckOut;
  struct CheckIn final : CheckInDialog {
    Ui::ModalResult showModal() override { return Ui::ModalResult::Cancel; }
  } fCheckIn;
  // This dialog only informs and has no result to give back, so an empty body is enough for the
  // caller to carry on.
  struct Holder final : OtherUserConnectDialog {
    void showHolder(bool, const std::string&, const std::string&) override {}
  } fHolder;
  struct Task final : TaskInformationDialog {
    void selectFirstPage() override {}
    // A new task is named and dated as the form does without showing.
    Ui::ModalResult show(TaskTreeNode* task, bool newTask, bool) override {
      // Cancel for a new task would end its creation, so that case returns what nameAndDateUnshown
      // answers; an existing task is left as it is.
      return newTask ? nameAndDateUnshown(task) : Ui::ModalResult::Cancel;
    }
  } fTask;
  struct Info final : ProjectInfoDialog {
    void show(Project*, bool) override {}
  } fProject;
  struct Assignments final : AssignmentsDialog {
    void selectFirstPage() override {}
    void show(TaskTreeNode*, bool) override {}
  } fAssignments;
  struct Predecessors final : TaskPredecessorsDialog {
    void show(TaskTreeNode*, bool) override {}
  } fPredecessors;
  struct Linking final : LinkingDialog {
    Ui::ModalResult showModal() override { return Ui::ModalResult::Cancel; }
  } fLinking;
};

// One object serves both interfaces, the side dialogs and the task print preview. Where a dialog
// answers with a bool, false means not confirmed, and the answer structs and reference parameters
// keep the values the caller preset, so a caller must test the result before it reads them.
class UnattendedSideDialogs final : public ProjectSideDialogs, public TaskPrintPreview {
public:
  bool checkIn(const std::string&, bool&) override { return false; }
  std::uint32_t taskDocuments(TaskTreeNode* task, bool) override;
  void documentProperties(TaskDocument*, bool) override {}
  void documentHistory(TaskDocument*) override {}
  bool repeatTasks(RepeatTasksAnswer&) override { return false; }
  bool regeneratePbs(const std::string&, bool&) override { return false; }
  bool setEdc(EdcAnswer&) override { return false; }
  bool saveDocumentTemplate(TaskDocument*, DocTemplateAnswer&) override { return false; }
  void columnOptions(TreeGrid&) override {}
  void printTask(const std::string&, TaskTreeNode*) override {}
};

}  // namespace Views
