// The dialogs the project window's editing commands open, as the commands
// see them: the fields they fill or read and the modal result. Each dialog's
// form implements its interface; tests script fakes. The check boxes keep
// their state between runs, so they live here with the dialog.
#pragma once

#include <string>

#include "Ui/ModalResult.h"
#include "_datetime.h"

class Project;
class TaskTreeNode;

namespace Views {

// TCheckOutForm ("Check Out").
class CheckOutDialog {
public:
  virtual ~CheckOutDialog();
  virtual Ui::ModalResult showModal() = 0;

  std::string objectName;
  bool recursiveVisible = false;  // RecursiveChB shown; only the check-out commands show it
  bool recursive = false;         // RecursiveChB ticked
};

// TCheckInForm ("Check In"). The form clears KeepCheckoutChB whenever it
// is shown.
class CheckInDialog {
public:
  virtual ~CheckInDialog();
  virtual Ui::ModalResult showModal() = 0;

  std::string objectName;
  bool recursiveVisible = false;
  bool recursive = false;       // RecursiveChB
  bool keepCheckedOut = false;  // KeepCheckoutChB
};

// TOtherUserConnectForm ("Task Checked Out..."): who holds the object, with
// a mail link to the holder.
class OtherUserConnectDialog {
public:
  virtual ~OtherUserConnectDialog();
  virtual void showHolder(bool document, const std::string& holderName, const std::string& objectName) = 0;
};
// The notice's text: message 107 for a document, 27 otherwise; the names
// are arguments only.
std::string holderNoticeText(bool document, const std::string& holderName, const std::string& objectName);

// TTaskInformationForm.
class TaskInformationDialog {
public:
  virtual ~TaskInformationDialog();
  // Makes GeneralTab the active page.
  virtual void selectFirstPage() = 0;
  virtual Ui::ModalResult show(TaskTreeNode* task, bool newTask, bool editable) = 0;

  bool hasSubtasks = false;
  // A new task's defaults.
  Vexil::DateTime::GDateTime defaultStart;
  Vexil::DateTime::GDateTime defaultEnd;

protected:
  // Without a form: a new task takes "SubTask N" and the default dates, in
  // a client transaction block; Ok.
  Ui::ModalResult nameAndDateUnshown(TaskTreeNode* task) const;
};

// TProjectInfoForm.
class ProjectInfoDialog {
public:
  virtual ~ProjectInfoDialog();
  virtual void show(Project* project, bool readOnly) = 0;

  bool hideDefaultView = false;
};

// TAssignmentsForm: makes its own changes in client transaction blocks.
class AssignmentsDialog {
public:
  virtual ~AssignmentsDialog();
  // Makes TabSheet1 the active page.
  virtual void selectFirstPage() = 0;
  virtual void show(TaskTreeNode* task, bool editable) = 0;
};

// TTaskPredecessorsForm: edits the task's links itself.
class TaskPredecessorsDialog {
public:
  virtual ~TaskPredecessorsDialog();
  virtual void show(TaskTreeNode* task, bool writable) = 0;
};

// TLinkingForm: the link type is the item index of PredTypeCB.
class LinkingDialog {
public:
  static constexpr int kLinkTypeCount = 4;
  // PredTypeCB's items, by link type.
  static const char* linkTypeText(int type);

  virtual ~LinkingDialog();
  // On activation the form selects type 2 and lag "0".
  virtual Ui::ModalResult showModal() = 0;

  std::string task1Label;  // the predecessor's name
  std::string task2Label;  // the successor's name
  int linkType = 2;
  std::string lag = "0";   // LagEdit
};

// The dialogs of one window's commands.
class ProjectEditDialogs {
public:
  virtual ~ProjectEditDialogs();
  virtual CheckOutDialog& checkOut() = 0;
  virtual CheckInDialog& checkIn() = 0;
  virtual OtherUserConnectDialog& otherUserConnect() = 0;
  virtual TaskInformationDialog& taskInformation() = 0;
  virtual ProjectInfoDialog& projectInfo() = 0;
  virtual AssignmentsDialog& assignments() = 0;
  virtual TaskPredecessorsDialog& predecessors() = 0;
  virtual LinkingDialog& linking() = 0;
};

}  // namespace Views
