// "Customize": the shared custom views of one kind, the to-do list views
// (kind 1) or the project views (any other kind), listed by name. Create
// makes a view with a numbered default name and opens its editor (a view
// the editor does not store leaves the list again), Edit opens the editor,
// Remove takes a view out after a question. The main window's two custom
// view submenus are rebuilt after every change, and the profile's marked
// entry stays on its view.
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "CustomViewRules.h"
#include "Ui/Form.h"

class ClientDatabaseRoot;
class CustomViewList;
class ProjectView;
class TodoCustomView;
class TodoCustomViewList;
namespace Vexil::Odb {
class OdbObject;
}

namespace Ui {
class TButton;
class TListView;
class TPanel;
class TStatusBar;
}  // namespace Ui

class TCustomizeTodoListForm final : public Ui::Form {
public:
  explicit TCustomizeTodoListForm(QWidget* parent = nullptr);
  ~TCustomizeTodoListForm() override;

  // Shows the views of `kind` modally; the result is the form's.
  Ui::ModalResult execute(std::int32_t kind);
  void fillList();

  void ListViewChange();
  void ListViewDblClick();
  void CreateBtnClick();
  void EditBtnClick();
  void RemoveBtnClick();
  void CloseBtnClick();

  std::int32_t viewKind = 0;
  TodoCustomViewList* todoViews = nullptr;
  CustomViewList* projectViews = nullptr;

  // The open profile (its common root holds the lists); the session's
  // unless replaced.
  std::function<ClientDatabaseRoot*()> profileRoot;
  // The editors: true when they stored the view. The to-do list view editor
  // is TodoViewEditForm unless replaced; project views have none until the
  // program gives one.
  std::function<bool(TodoCustomView*)> editTodoView;
  std::function<bool(ProjectView*)> editProjectView;
  // The lists changed: the main window rebuilds its submenus.
  std::function<void()> OnViewListsChanged;

  Ui::TListView* ListView;
  Ui::TStatusBar* StatusBar1;
  Ui::TPanel* Panel1;
  Ui::TButton* CreateBtn;
  Ui::TButton* EditBtn;
  Ui::TButton* RemoveBtn;
  Ui::TButton* CloseBtn;

private:
  CustomViewRules::ViewKind kind() const { return CustomViewRules::kindOf(viewKind); }
  void listsChanged();
  // A row shows a view's name and carries its object id.
  void addRow(const std::string& name, std::uint32_t viewId);
  // The live view of that id (null once it is gone) and its name when it
  // is of the dialog's kind.
  Vexil::Odb::OdbObject* findView(std::uint32_t id) const;
  std::optional<std::string> viewName(std::uint32_t id) const;
};

extern QPointer<TCustomizeTodoListForm> CustomizeTodoListForm;
