/*
 * Fills a list with the custom views of one kind and creates, edits or removes them on request.
 * execute() sets the kind and the list pointers before fillList() and the button handlers rely on
 * them. Rows carry object ids, not pointers, and the handlers look a view up again by its id once
 * an editor or a question has been open. The writes made here run inside transact blocks, and a
 * finished change ends in listsChanged(), which passes the news to the owner's callback.
 */
#include "CustomizeTodoListForm.h"

#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "AppHost.h"
#include "ClientDatabaseRoot.h"
#include "DbRoot.h"
#include "DisplayOptions.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "ProfileOptions.h"
#include "ProjectViews.h"
#include "TodoRowObjects.h"
#include "TodoViewEditForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/StatusBar.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TCustomizeTodoListForm> CustomizeTodoListForm;

using CustomViewRules::ViewKind;

namespace {

constexpr int kDeleteCustomView = 121;

Ui::TButton* button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new Ui::TButton(parent, name);
  b->setText(QString::fromUtf8(caption));
  return b;
}

}  // namespace

// Builds and wires the controls and sets default callbacks, which an owner may replace before
// execute(). editProjectView gets no default: until one is given, CreateBtnClick() drops a new
// project view again at once.
TCustomizeTodoListForm::TCustomizeTodoListForm(QWidget* parent)
    : Ui::Form("CustomizeTodoListForm", "TCustomizeTodoListForm", parent) {
  setWindowTitle(QStringLiteral("Customize"));
  // Looked up at each call instead of being stored, so the dialog follows the database that is
  // open at that moment. The cast gives null for a root of another type, and callers test for
  // null.
  profileRoot = [] { return dynamic_cast<ClientDatabaseRoot*>(AppLogic::AppHost::current().databaseRoot()); };
  editTodoView = [](TodoCustomView* view) {
    // Without the editor form the answer is false, which CreateBtnClick() takes as "not stored",
    // so it removes the new view.
    if (!TodoViewEditForm) return false;
    TodoViewEditForm->setView(view);
    return TodoViewEditForm->showModal() == Ui::ModalResult::Ok;
  };

  ListView = new Ui::TListView(this, "ListView");
  ListView->setViewStyle(Ui::TListView::Report);
  ListView->addColumn(QStringLiteral("Name"), 250);
  StatusBar1 = new Ui::TStatusBar(this, "StatusBar1");
  Panel1 = new Ui::TPanel(this, "Panel1");
  Panel1->setFrameShape(QFrame::NoFrame);
  CreateBtn = button(Panel1, "CreateBtn", "&Create");
  EditBtn = button(Panel1, "EditBtn", "&Edit");
  RemoveBtn = button(Panel1, "RemoveBtn", "&Remove");
  CloseBtn = button(Panel1, "CloseBtn", "C&lose");
  CloseBtn->setCancel(true);

  auto* buttons = new QVBoxLayout(Panel1);
  buttons->setContentsMargins(0, 0, 0, 0);
  for (Ui::TButton* b : {CreateBtn, EditBtn, RemoveBtn}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(CloseBtn);
  auto* body = new QHBoxLayout;
  body->addWidget(ListView, 1);
  body->addWidget(Panel1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 0);
  outer->addLayout(body, 1);
  outer->addWidget(StatusBar1);
  setMinimumSize(300, 200);
  resize(400, 260);

  using ClientProgram::guard;
  ListView->OnSelectionChanged = guard([this] { ListViewChange(); });
  // The signal passes an int that the handler does not use; the outer lambda drops it.
  ListView->OnDblClick = [this](int) { ClientProgram::guarded([this] { ListViewDblClick(); }); };
  connect(CreateBtn, &QPushButton::clicked, this, guard([this] { CreateBtnClick(); }));
  connect(EditBtn, &QPushButton::clicked, this, guard([this] { EditBtnClick(); }));
  connect(RemoveBtn, &QPushButton::clicked, this, guard([this] { RemoveBtnClick(); }));
  connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
}

// Clears the global pointer only when it points at this instance, so destroying a second dialog
// leaves the first one reachable.
TCustomizeTodoListForm::~TCustomizeTodoListForm() {
  if (CustomizeTodoListForm == this) CustomizeTodoListForm = nullptr;
}

// The list pointers are fetched anew for each showing. Without an open profile they stay null: the
// dialog still opens, with an empty list, and Create returns without doing anything.
Ui::ModalResult TCustomizeTodoListForm::execute(std::int32_t kind) {
  viewKind = kind;
  ClientDatabaseRoot* root = profileRoot ? profileRoot() : nullptr;
  CommonRoot* common = root ? root->common() : nullptr;
  todoViews = common ? common->todoCustomViews() : nullptr;
  projectViews = common ? common->customViews() : nullptr;
  fillList();
  return showModal();
}

// Reads the views anew and selects the first row, so an earlier selection is not kept.
// ListViewChange() is called outright at the end to set the buttons for an empty list too, where
// no row gets selected.
void TCustomizeTodoListForm::fillList() {
  ListView->clear();
  ClientDatabaseRoot* root = profileRoot ? profileRoot() : nullptr;
  if (CommonRoot* common = root ? root->common() : nullptr)
    for (const CustomViewRules::ViewEntry& view : CustomViewRules::views(*common, kind())) addRow(view.name, view.id);
  if (ListView->itemCount() > 0) ListView->setSelectedIndex(0);
  ListViewChange();
}

void TCustomizeTodoListForm::addRow(const std::string& name, std::uint32_t viewId) {
  ListView->setItemData(ListView->addItem(QString::fromStdString(name)), viewId);
}

void TCustomizeTodoListForm::ListViewChange() {
  EditBtn->setEnabled(ListView->selectedIndex() >= 0);
  RemoveBtn->setEnabled(EditBtn->isEnabled());
  CreateBtn->setEnabled(true);
}

// Goes by the button's state, so a double-click with no row selected does nothing.
void TCustomizeTodoListForm::ListViewDblClick() {
  if (EditBtn->isEnabled()) EditBtnClick();
}

void TCustomizeTodoListForm::listsChanged() {
  if (OnViewListsChanged) OnViewListsChanged();
}

Vexil::Odb::OdbObject* TCustomizeTodoListForm::findView(std::uint32_t id) const {
  ClientDatabaseRoot* root = profileRoot ? profileRoot() : nullptr;
  return root ? TodoViews::liveObject(root->storage(), id) : nullptr;
}

// Both the object's type and the dialog's kind have to match. An id that finds nothing, or an
// object of another type, gives no name, and callers treat that as a view that is gone.
std::optional<std::string> TCustomizeTodoListForm::viewName(std::uint32_t id) const {
  Vexil::Odb::OdbObject* object = findView(id);
  if (auto* view = dynamic_cast<TodoCustomView*>(object); view && kind() == ViewKind::Todo)
    return std::string(view->getName().c_str());
  if (auto* view = dynamic_cast<ProjectView*>(object); view && kind() == ViewKind::Project)
    return std::string(view->getName().c_str());
  return std::nullopt;
}

// The view is made in a transaction of its own before the editor opens, so an editor that does not
// store it calls for a second transaction to take it out. Both kinds follow the same steps with
// their own list and editor.
void TCustomizeTodoListForm::CreateBtnClick() {
  std::uint32_t id = 0;
  if (kind() == ViewKind::Todo) {
    if (!todoViews) return;
    TodoCustomView* view = nullptr;
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { view = CustomViewRules::createTodoView(*todoViews); });
    // Kept because the view may be removed while the editor is open; the clean-up and the new row
    // go by this id and not by the pointer.
    id = view->getId();
    if (!editTodoView || !editTodoView(view)) {
      Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
        // Null when the view went away during editing; then there is nothing left to drop.
        if (auto* left = dynamic_cast<TodoCustomView*>(findView(id))) CustomViewRules::dropTodoView(*todoViews, left);
      });
      return;
    }
  } else {
    if (!projectViews) return;
    ProjectView* view = nullptr;
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { view = CustomViewRules::createProjectView(*projectViews); });
    id = view->getId();
    if (!editProjectView || !editProjectView(view)) {
      Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
        if (auto* left = dynamic_cast<ProjectView*>(findView(id)))
          CustomViewRules::dropProjectView(*projectViews, left);
      });
      return;
    }
  }
  // Found again after the editor, as an edit finds it.
  if (const std::optional<std::string> name = viewName(id)) addRow(*name, id);
  // Called even when no row was added, since the lists were changed by the creation in any case.
  listsChanged();
}

// Opens the editor that fits the object's type, provided the type also fits the dialog's kind. If
// neither does, the list stays as it is and nobody is told of a change.
void TCustomizeTodoListForm::EditBtnClick() {
  const int row = ListView->selectedIndex();
  ClientDatabaseRoot* root = profileRoot ? profileRoot() : nullptr;
  if (row < 0 || !root) return;
  // The row's own view, wherever it stands in the list now.
  const auto id = std::uint32_t(ListView->itemData(row));
  Vexil::Odb::OdbObject* object = findView(id);
  if (auto* view = dynamic_cast<TodoCustomView*>(object); view && kind() == ViewKind::Todo) {
    if (editTodoView) editTodoView(view);
  } else if (auto* view = dynamic_cast<ProjectView*>(object); view && kind() == ViewKind::Project) {
    if (editProjectView) editProjectView(view);
  } else {
    return;
  }
  // Whatever the editor answered, the captions show the stored name. The
  // view is found again: another administrator may have removed it while
  // the editor was open, and then the list is shown afresh.
  if (const std::optional<std::string> name = viewName(id)) {
    // Rows are matched by id, because the row number read before the editor opened may no longer
    // fit.
    for (int r = 0; r < ListView->itemCount(); ++r)
      if (std::uint32_t(ListView->itemData(r)) == id)
        ListView->model()->item(r, 0)->setText(QString::fromStdString(*name));
  } else {
    fillList();
  }
  listsChanged();
}

// Asks first, then removes the view and adjusts the profile's marked index in the same
// transaction, so that the two change together.
void TCustomizeTodoListForm::RemoveBtnClick() {
  const int row = ListView->selectedIndex();
  ClientDatabaseRoot* root = profileRoot ? profileRoot() : nullptr;
  CommonRoot* common = root ? root->common() : nullptr;
  if (row < 0 || !common) return;
  const std::string caption = ListView->itemCaption(row).toStdString();
  if (Ui::prompts().message(Texts::formatMessage(kDeleteCustomView, {caption}), Ui::MessageKind::Confirmation,
                            Ui::mbYesNo) != Ui::ModalResult::Yes)
    return;
  const auto id = std::uint32_t(ListView->itemData(row));
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // The row's own view, wherever it stands in the list now.
    const int found = CustomViewRules::indexOfView(*common, kind(), id);
    if (found < 0) return;
    const auto index = std::uint32_t(found);
    CustomViewRules::removeView(*common, kind(), index);
    // The main window's mark stays on its view.
    if (kind() == ViewKind::Todo) {
      // The two kinds keep their mark in different places, the to-do mark in the profile's list
      // options and the project mark in the display options. Where the options object is missing,
      // the view is still removed and only the mark is skipped.
      ProfileOptions* profile = root->profileOptions();
      if (TodoListOptions* options = profile ? profile->todoListOptions() : nullptr)
        options->setTodoViewIndex(CustomViewRules::markAfterRemoval(options->todoViewIndex(), index));
    } else if (DisplayOptions* display = root->displayOptions()) {
      display->setProjectViewIndex(CustomViewRules::markAfterRemoval(display->projectViewIndex(), index));
    }
  });
  // Both calls run even if the view was already gone, so its leftover row disappears from the list
  // as well.
  listsChanged();
  fillList();
}

void TCustomizeTodoListForm::CloseBtnClick() { close(); }
