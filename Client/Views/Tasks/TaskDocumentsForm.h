// "Task Documents" / "Attached Documents": the documents of one task, or the
// documents attached to one to-do element. Adds from files or templates,
// renames in place, deletes, duplicates and shows the history; every change
// of the set first needs the task checked out by the current account.
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

#include "TaskDocumentsLogic.h"
#include "Ui/Form.h"

class DocTemplate;
class TaskDocument;
class TaskTreeNode;
class TodoElem;
namespace Vexil::Odb {
class OdbStorage;
}

namespace Ui {
class Action;
class TBitBtn;
class TButton;
class TListView;
class TMenuItem;
class TPopupMenu;
}  // namespace Ui

class TTaskDocumentsForm final : public Ui::Form {
public:
  explicit TTaskDocumentsForm(QWidget* parent = nullptr);
  ~TTaskDocumentsForm() override;

  // Set by the caller before each showing.
  TaskTreeNode* task = nullptr;
  TodoElem* element = nullptr;
  bool editable = false;
  // Where the caller puts its cursor afterwards.
  std::uint32_t lastObjectId = 0;

  // The document template chosen in the template dialog and the name typed
  // there; nullopt when cancelled. The template dialog's by default.
  struct TemplatePick {
    const DocTemplate* document = nullptr;
    std::string name;
  };
  std::function<bool(TemplatePick&)> chooseTemplate;
  TaskDocuments::Services services = TaskDocuments::Services::standard();

  void FormShow();
  void fillList();
  void AddBtnClick();
  void AddFileDocActionExecute();
  void AddTemplateDocActionExecute();
  void RenameExecute();
  void DocListViewEdited(int row);
  void DeleteExecute();
  void Button1Click();
  void HistoryExecute();
  void DeleteUpdate();
  void CloseBtnClick();

  Ui::TListView* DocListView;
  Ui::TBitBtn* AddBtn;
  Ui::TBitBtn* DelDocBtn;
  Ui::TBitBtn* RenameBtn;
  Ui::TBitBtn* DocHistoryBtn;
  Ui::TButton* CloseBtn;
  Ui::TButton* Button1;
  Ui::TPopupMenu* AddPopupMenu;
  Ui::TMenuItem* FromFile1;
  Ui::TMenuItem* FromTemplate1;
  Ui::Action* AddFileDocAction;
  Ui::Action* AddTemplateDocAction;
  Ui::Action* Delete;
  Ui::Action* Rename;
  Ui::Action* History;

protected:
  void formShow() override;

private:
  // What a command picked before its question, by id: the question's event
  // loop may let a synchronisation remove the document, its task or element.
  struct Picked {
    Vexil::Odb::OdbStorage* storage = nullptr;
    std::uint32_t task = 0, element = 0, document = 0;
  };
  Picked pick(const TaskDocument& document) const;
  // The picked document now; null when it is gone. A task or element gone
  // too leaves the dialog with an empty list.
  TaskDocument* findAgain(const Picked& picked);

  TaskDocument* selectedDocument() const;
  TaskDocuments::DocumentList list() const { return {task, element}; }
};

extern QPointer<TTaskDocumentsForm> TaskDocumentsForm;
