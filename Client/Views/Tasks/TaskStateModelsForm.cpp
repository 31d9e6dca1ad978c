/*
 * Drives two parallel pages, one for task and one for document state models, through the same
 * cycle: the combo box choice sets a model id, that id fills the list, and the selected row sets a
 * state id and loads the state into its dialog. Commands resolve these ids through find, apply the
 * change inside a transaction block, report the outcome and rebuild the list or combo box from the
 * stored objects. The state dialogs are shared globals that also supply column texts, so filling a
 * list overwrites what they hold. fRefilling and fMoving mute the change handlers while code
 * rebuilds the controls.
 */
#include "TaskStateModelsForm.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <array>

#include "AppHost.h"
#include "DbRoot.h"
#include "DbStateModel.h"
#include "DescrAddForm.h"
#include "DocStateDescrForm.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "TaskStateFlags.h"
#include "Ui/Action.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TTaskStateModelsForm> TaskStateModelsForm;

using StateModelRules::Change;

namespace {

// Message numbers for Texts::msg and Texts::formatMessage. The two delete messages take the name
// of the model or state as their argument, and the last two are the captions of the status panels.
constexpr int kEntryNewName = 178;
constexpr int kDeleteModel = 184;
constexpr int kDeleteState = 185;
constexpr int kInUse = 231;
constexpr int kNotUsed = 232;
// Added to a document state's change-by value to get its picture index, so a change-by of 2
// becomes picture 7.
constexpr int kFirstDocImage = 5;

// The list's pictures: the four task groups (0-3), then the four change-by
// values of document states (5-8).
QIcon stateImage(int index) {
  // Position is meaning here: callers pass a group number, or kFirstDocImage plus a change-by
  // value. The invalid colour at index 4 fills the gap between the two ranges and must stay, or
  // the document colours shift by one.
  static const std::array<QColor, 9> colours = {
      QColor(150, 150, 150), QColor(220, 170, 40), QColor(60, 170, 70),  QColor(60, 110, 200), QColor(),
      QColor(200, 200, 200), QColor(200, 60, 60),  QColor(230, 140, 30), QColor(60, 170, 70)};
  // Index 4 and anything outside 0 to 8 give an empty icon, so a row with an unknown value is
  // shown without a picture.
  if (index < 0 || index >= int(colours.size()) || !colours[std::size_t(index)].isValid()) return {};
  QPixmap pixmap(12, 12);
  // A new pixmap has undefined contents; without this fill the corners outside the rounded square
  // would show garbage.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(colours[std::size_t(index)].darker(140));
  painter.setBrush(colours[std::size_t(index)]);
  // The half-pixel inset centres the one-pixel outline on the pixel grid, so its edges stay crisp
  // and inside the 12 by 12 picture.
  painter.drawRoundedRect(QRectF(0.5, 0.5, 11, 11), 3, 3);
  return QIcon(pixmap);
}

// Appends a row and ties it to its object by storing the object id as item data. Selection and
// commands go from row to object through this id, not through the row number.
int addRow(Ui::TListView* list, const char* name, std::uint32_t id, int image) {
  const int row = list->addItem(QString::fromUtf8(name), nullptr, image);
  list->setItemData(row, id);
  if (QStandardItem* item = list->model()->item(row, 0)) item->setIcon(stateImage(image));
  return row;
}

Ui::TButton* stateModelsButton(QWidget* parent, const char* name, const char* caption) {
  auto* b = new Ui::TButton(parent, name);
  b->setText(QString::fromUtf8(caption));
  return b;
}

// A stateModelsButton that runs its action and shows its enabled state.
void bind(Ui::TButton* b, Ui::Action* a) {
  // The action is the connection's context object, so the click handler disappears with the action
  // and cannot call a deleted one.
  QObject::connect(b, &QPushButton::clicked, a, [a] { a->execute(); });
  QObject::connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
  // The changed signal reports later changes only, so the button takes over the present state once
  // here.
  b->setEnabled(a->isEnabled());
}

// One page: the model row, the status panel, the list and its buttons.
QWidget* pageBody(Ui::TTabSheet* page, Ui::TComboBox* models, Ui::TButton* create, Ui::TButton* remove,
                  Ui::TPanel* status, Ui::TListView* list, std::initializer_list<Ui::TButton*> stateButtons) {
  // The stretch factors give spare width to the combo box and the list, and spare height to the
  // list's row. The buttons appear in the order passed in, pushed to the top by the stretch below
  // them.
  auto* top = new QHBoxLayout;
  top->addWidget(models, 1);
  top->addWidget(create);
  top->addWidget(remove);
  auto* buttons = new QVBoxLayout;
  for (Ui::TButton* b : stateButtons) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* body = new QHBoxLayout;
  body->addWidget(list, 1);
  body->addLayout(buttons);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top);
  layout->addWidget(status);
  layout->addLayout(body, 1);
  return page;
}

std::string text(const Vexil::String::String& s) { return s.c_str(); }

}  // namespace

TTaskStateModelsForm::TTaskStateModelsForm(QWidget* parent)
    : Ui::Form("TaskStateModelsForm", "TTaskStateModelsForm", parent) {
  setWindowTitle(QStringLiteral("State Models"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // Looked up again on each call rather than stored, so the form follows the database root of the
  // moment. It yields null when there is no root, and the callers treat that as an empty list of
  // models.
  commonRoot = [] {
    DatabaseRoot* root = AppLogic::AppHost::current().databaseRoot();
    return root ? root->common() : nullptr;
  };

  // Builds an action owned by the form from two member functions. Execution goes through
  // ClientProgram::guarded, as the button and selection handlers below do with guard.
  const auto action = [this](const char* name, const char* caption, void (TTaskStateModelsForm::*execute)(),
                             void (TTaskStateModelsForm::*update)()) {
    auto* a = new Ui::Action(this, name);
    a->setCaption(QString::fromUtf8(caption));
    a->OnExecute = [this, execute](Ui::Action&) { ClientProgram::guarded([this, execute] { (this->*execute)(); }); };
    a->OnUpdate = [this, update](Ui::Action&) { (this->*update)(); };
    return a;
  };
  // One update method serves a whole page: although named after a single action, each of the two
  // sets the enabled state of all six actions on its page. Refreshing any one of them therefore
  // refreshes its neighbours too.
  const auto taskUpdate = &TTaskStateModelsForm::MoveDownActionUpdate;
  const auto docUpdate = &TTaskStateModelsForm::DocAddDescrActionUpdate;
  MoveUpAction = action("MoveUpAction", "Move &Up", &TTaskStateModelsForm::MoveUpActionExecute, taskUpdate);
  MoveDownAction = action("MoveDownAction", "Move &Down", &TTaskStateModelsForm::MoveDownActionExecute, taskUpdate);
  AddDescrAction = action("AddDescrAction", "&Add", &TTaskStateModelsForm::AddDescrActionExecute, taskUpdate);
  EditDeskrAction = action("EditDeskrAction", "&Edit", &TTaskStateModelsForm::EditDeskrActionExecute, taskUpdate);
  RemoveDescrAction =
      action("RemoveDescrAction", "&Remove", &TTaskStateModelsForm::RemoveDescrActionExecute, taskUpdate);
  RemoveModelAction =
      action("RemoveModelAction", "Re&move", &TTaskStateModelsForm::RemoveModelActionExecute, taskUpdate);
  DocMoveUpAction = action("DocMoveUpAction", "Move &Up", &TTaskStateModelsForm::DocMoveUpActionExecute, docUpdate);
  DocMoveDownAction =
      action("DocMoveDownAction", "Move &Down", &TTaskStateModelsForm::DocMoveDownActionExecute, docUpdate);
  DocAddDescrAction = action("DocAddDescrAction", "&Add", &TTaskStateModelsForm::DocAddDescrActionExecute, docUpdate);
  DocEditDeskrAction =
      action("DocEditDeskrAction", "&Edit", &TTaskStateModelsForm::DocEditDeskrActionExecute, docUpdate);
  DocRemoveDescrAction =
      action("DocRemoveDescrAction", "&Remove", &TTaskStateModelsForm::DocRemoveDescrActionExecute, docUpdate);
  DocRemoveModelAction =
      action("DocRemoveModelAction", "Re&move", &TTaskStateModelsForm::DocRemoveModelActionExecute, docUpdate);

  PageControl1 = new Ui::TPageControl(this, "PageControl1");
  TaskModelTSh = new Ui::TTabSheet(PageControl1, "TaskModelTSh");
  TaskModelTSh->setCaption(QStringLiteral("Task State Models"));
  StateModelCB = new Ui::TComboBox(TaskModelTSh, "StateModelCB");
  StateModelCB->setStyle(Ui::TComboBox::DropDownList);
  CeiateBtn = stateModelsButton(TaskModelTSh, "CeiateBtn", "Create New Model");
  RemoveBtn = stateModelsButton(TaskModelTSh, "RemoveBtn", "Re&move");
  StatusPanel = new Ui::TPanel(TaskModelTSh, "StatusPanel");
  StatusPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  StatusPanel->setCaption(QStringLiteral(" ..."));
  StatusPanel->setMinimumHeight(22);
  ListView = new Ui::TListView(TaskModelTSh, "ListView");
  ListView->setViewStyle(Ui::TListView::Report);
  ListView->addColumn(QStringLiteral("State Name"), 145);
  ListView->addColumn(QStringLiteral("Group"), 90);
  ListView->addColumn(QStringLiteral("Todo Category"), 90);
  ListView->addColumn(QStringLiteral("Change By"), 90);
  Button3 = stateModelsButton(TaskModelTSh, "Button3", "Move &Up");
  Button2 = stateModelsButton(TaskModelTSh, "Button2", "Move &Down");
  AddBtn = stateModelsButton(TaskModelTSh, "AddBtn", "&Add");
  EditBtn = stateModelsButton(TaskModelTSh, "EditBtn", "&Edit");
  Button4 = stateModelsButton(TaskModelTSh, "Button4", "&Remove");
  pageBody(TaskModelTSh, StateModelCB, CeiateBtn, RemoveBtn, StatusPanel, ListView,
           {Button3, Button2, AddBtn, EditBtn, Button4});

  DocModelsTSh = new Ui::TTabSheet(PageControl1, "DocModelsTSh");
  DocModelsTSh->setCaption(QStringLiteral("Document State Models"));
  DocModelCB = new Ui::TComboBox(DocModelsTSh, "DocModelCB");
  DocModelCB->setStyle(Ui::TComboBox::DropDownList);
  Button1 = stateModelsButton(DocModelsTSh, "Button1", "Create New Model");
  Button6 = stateModelsButton(DocModelsTSh, "Button6", "Re&move");
  DocStatusPanel = new Ui::TPanel(DocModelsTSh, "DocStatusPanel");
  DocStatusPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  DocStatusPanel->setCaption(QStringLiteral(" ..."));
  DocStatusPanel->setMinimumHeight(22);
  DocListView = new Ui::TListView(DocModelsTSh, "DocListView");
  DocListView->setViewStyle(Ui::TListView::Report);
  DocListView->addColumn(QStringLiteral("State Name"), 145);
  DocListView->addColumn(QStringLiteral("Change By"), 144);
  DocListView->addColumn(QStringLiteral("Select By"), 124);
  Button9 = stateModelsButton(DocModelsTSh, "Button9", "Move &Up");
  Button8 = stateModelsButton(DocModelsTSh, "Button8", "Move &Down");
  Button12 = stateModelsButton(DocModelsTSh, "Button12", "&Add");
  Button11 = stateModelsButton(DocModelsTSh, "Button11", "&Edit");
  Button10 = stateModelsButton(DocModelsTSh, "Button10", "&Remove");
  pageBody(DocModelsTSh, DocModelCB, Button1, Button6, DocStatusPanel, DocListView,
           {Button9, Button8, Button12, Button11, Button10});

  Button5 = stateModelsButton(this, "Button5", "&Close");
  Button5->setCancel(true);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(Button5);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 6);
  outer->addWidget(PageControl1, 1);
  outer->addLayout(bottom);
  PageControl1->setCurrentWidget(TaskModelTSh);

  // These buttons get their enabled state from their actions. The two buttons that create a model
  // have no action; they are connected directly below and are not touched by the update methods.
  bind(RemoveBtn, RemoveModelAction);
  bind(Button3, MoveUpAction);
  bind(Button2, MoveDownAction);
  bind(AddBtn, AddDescrAction);
  bind(EditBtn, EditDeskrAction);
  bind(Button4, RemoveDescrAction);
  bind(Button6, DocRemoveModelAction);
  bind(Button9, DocMoveUpAction);
  bind(Button8, DocMoveDownAction);
  bind(Button12, DocAddDescrAction);
  bind(Button11, DocEditDeskrAction);
  bind(Button10, DocRemoveDescrAction);
  using ClientProgram::guard;
  connect(CeiateBtn, &QPushButton::clicked, this, guard([this] { CeiateBtnClick(); }));
  connect(Button1, &QPushButton::clicked, this, guard([this] { Button1Click(); }));
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  // Qt also emits this signal when code fills or clears the combo box, which is why the handlers
  // look at fRefilling first.
  connect(StateModelCB, &QComboBox::currentIndexChanged, this, guard([this] { StateModelCBChange(); }));
  connect(DocModelCB, &QComboBox::currentIndexChanged, this, guard([this] { DocModelCBChange(); }));
  ListView->OnSelectionChanged = guard([this] { ListViewChange(); });
  DocListView->OnSelectionChanged = guard([this] { DocListViewChange(); });
  ListView->OnDblClick = [this](int) { ClientProgram::guarded([this] { ListViewDblClick(); }); };

  // Taken after the layouts are complete, since the size hint depends on them. Each dimension is
  // raised separately: a hint of 600 by 300 would give 600 by 380.
  setFixedSize(sizeHint().expandedTo(QSize(560, 380)));
}

// The global pointer is cleared only if it refers to this instance, so destroying another instance
// of the form leaves it alone.
TTaskStateModelsForm::~TTaskStateModelsForm() {
  if (TaskStateModelsForm == this) TaskStateModelsForm = nullptr;
}

// The pages are filled before the base class handles the show event, inside a guarded call of
// their own.
void TTaskStateModelsForm::formShow() {
  ClientProgram::guarded([this] { FormShow(); });
  Ui::Form::formShow();
}

// ---- lookups ----

Vexil::Odb::OdbObject* TTaskStateModelsForm::find(std::uint32_t id) const {
  // Turns a stored id into a live object, or null if the id is 0, no storage is open or the id is
  // no longer allocated. The allocation test comes before findObject so that a stale id is never
  // looked up. The pointer should be used at once and fetched again after anything that may change
  // the storage.
  CommonRoot* common = commonRoot ? commonRoot() : nullptr;
  Vexil::Odb::OdbStorage* storage = common ? common->storage() : nullptr;
  return id && storage && storage->isAllocated(id) ? storage->findObject(id) : nullptr;
}

TaskStateModel* TTaskStateModelsForm::currentTaskModel() const {
  // The cast gives null both for a missing object and for one of another class, so callers need a
  // single null check. The three lookups below work the same way.
  return dynamic_cast<TaskStateModel*>(find(fTaskModelId));
}
TaskStateDescr* TTaskStateModelsForm::currentTaskState() const {
  return dynamic_cast<TaskStateDescr*>(find(fTaskStateId));
}
DocStateModel* TTaskStateModelsForm::currentDocModel() const {
  return dynamic_cast<DocStateModel*>(find(fDocModelId));
}
DocStateDescr* TTaskStateModelsForm::currentDocState() const {
  return dynamic_cast<DocStateDescr*>(find(fDocStateId));
}

// ---- showing and choosing ----

void TTaskStateModelsForm::FormShow() {
  // Clears a flag that an interrupted move could have left set, as ListViewChange and
  // DocListViewChange ignore selections while it is up.
  fMoving = false;
  refillTaskModels(false);
  refillDocModels(false);
}

// Rebuilds the combo box from the common root and stores the model id with each entry. With three
// models, selectLast chooses index 2 and otherwise index 0 is chosen; with no models, count - 1 is
// -1, meaning no selection.
void TTaskStateModelsForm::refillTaskModels(bool selectLast) {
  CommonRoot* common = commonRoot ? commonRoot() : nullptr;
  TaskStateModelList* list = common ? common->taskStateModels() : nullptr;
  // Clearing the box, adding the first item and setting the index can each emit a change. The flag
  // suppresses those, and the handler is called once by hand after the box is complete.
  fRefilling = true;
  StateModelCB->clear();
  for (std::uint32_t i = 0; list && i < list->size(); ++i) {
    TaskStateModel* model = list->at(i);
    StateModelCB->addItem(model ? QString::fromUtf8(model->name().c_str()) : QString(),
                          QVariant::fromValue<quint32>(model ? model->getId() : 0));
  }
  StateModelCB->setItemIndex(selectLast ? StateModelCB->count() - 1 : 0);
  fRefilling = false;
  // Called directly because the index may be the same as before, in which case no signal would
  // come although the entry behind it has changed.
  StateModelCBChange();
}

// The document page's counterpart of refillTaskModels, with the same flag: both combo boxes share
// fRefilling, so it must be down again before DocModelCBChange is called.
void TTaskStateModelsForm::refillDocModels(bool selectLast) {
  CommonRoot* common = commonRoot ? commonRoot() : nullptr;
  DocStateModelList* list = common ? common->docStateModels() : nullptr;
  fRefilling = true;
  DocModelCB->clear();
  for (std::uint32_t i = 0; list && i < list->size(); ++i) {
    DocStateModel* model = list->at(i);
    DocModelCB->addItem(model ? QString::fromUtf8(model->name().c_str()) : QString(),
                        QVariant::fromValue<quint32>(model ? model->getId() : 0));
  }
  DocModelCB->setItemIndex(selectLast ? DocModelCB->count() - 1 : 0);
  fRefilling = false;
  DocModelCBChange();
}

void TTaskStateModelsForm::StateModelCBChange() {
  if (fRefilling) return;
  // The id is set first because currentTaskModel and fillTaskStateList both start from it. No
  // selection gives id 0, which find resolves to null, leaving an empty list and the placeholder
  // caption.
  fTaskModelId = StateModelCB->currentIndex() >= 0 ? StateModelCB->currentData().toUInt() : 0;
  TaskStateModel* model = currentTaskModel();
  StatusPanel->setCaption(model ? QString::fromStdString(Texts::msg(model->inUse() ? kInUse : kNotUsed))
                                : QStringLiteral(" ..."));
  fillTaskStateList();
  if (ListView->itemCount() > 0) ListView->setSelectedIndex(0);
  // Called explicitly so that the buttons are right for an empty list too, where no row gets
  // selected.
  MoveDownActionUpdate();
}

void TTaskStateModelsForm::DocModelCBChange() {
  if (fRefilling) return;
  // As on the task page, this id must be set before the model is looked up and the list is filled,
  // and 0 stands for no model.
  fDocModelId = DocModelCB->currentIndex() >= 0 ? DocModelCB->currentData().toUInt() : 0;
  DocStateModel* model = currentDocModel();
  DocStatusPanel->setCaption(model ? QString::fromStdString(Texts::msg(model->inUse() ? kInUse : kNotUsed))
                                   : QStringLiteral(" ..."));
  fillDocStateList();
  if (DocListView->itemCount() > 0) DocListView->setSelectedIndex(0);
  DocAddDescrActionUpdate();
}

void TTaskStateModelsForm::ListViewChange() {
  const int row = ListView->selectedIndex();
  // A cleared selection keeps the previous fTaskStateId. That lets a command rebuild the list,
  // which drops the selection, and still find the row it was on. While a move is running the id is
  // left alone as well.
  if (row >= 0 && !fMoving) {
    fTaskStateId = std::uint32_t(ListView->itemData(row));
    // The edit command opens the dialog without loading it, so this is the step that puts the
    // selected state's values there.
    loadTaskStateIntoDialog(currentTaskState());
  }
  MoveDownActionUpdate();
}

void TTaskStateModelsForm::DocListViewChange() {
  const int row = DocListView->selectedIndex();
  // Same rule as in ListViewChange: only a real selection outside a move changes fDocStateId and
  // the contents of the document state dialog.
  if (row >= 0 && !fMoving) {
    fDocStateId = std::uint32_t(DocListView->itemData(row));
    loadDocStateIntoDialog(currentDocState());
  }
  DocAddDescrActionUpdate();
}

void TTaskStateModelsForm::ListViewDblClick() {
  // The double click calls the command directly and not through the action, so the enabling is
  // worked out afresh and checked here first.
  MoveDownActionUpdate();
  if (EditDeskrAction->isEnabled()) EditDeskrActionExecute();
}

// ---- the lists ----

void TTaskStateModelsForm::loadTaskStateIntoDialog(const TaskStateDescr* state) {
  // Does nothing when the state is gone or the dialog has not been created, which lets callers
  // pass the result of a lookup unchecked.
  if (state && DescrAddForm) DescrAddForm->copyState(text(state->name()), state->flags());
}

void TTaskStateModelsForm::loadDocStateIntoDialog(const DocStateDescr* state) {
  // The stored flags are unpacked with decodeDoc for the dialog; addDocStateFromDialog goes the
  // other way with encodeDoc. The two must agree on the layout of the flags.
  if (state && DocStateDescrForm)
    DocStateDescrForm->copyState(text(state->name()), StateModelRules::decodeDoc(state->flags()));
}

void TTaskStateModelsForm::fillTaskStateList() {
  // Painting is held back while rows are added, and turned on again after the loop. An early
  // return in between would leave the list frozen.
  ListView->setUpdatesEnabled(false);
  ListView->clear();
  if (TaskStateModel* model = currentTaskModel())
    for (std::uint32_t i = 0; i < model->size(); ++i) {
      const TaskStateDescr* state = model->at(i);
      // Null entries are skipped, so a row number can be lower than the state's position in the
      // model.
      if (!state) continue;
      const int row = addRow(ListView, state->name().c_str(), state->getId(), state->group());
      // The column texts are the dialog's (translated) item captions.
      loadTaskStateIntoDialog(state);
      // Without the dialog the row keeps its name and picture, but the other three columns stay
      // blank.
      if (!DescrAddForm) continue;
      ListView->setSubItem(row, 1, QString::fromStdString(DescrAddForm->groupText()));
      ListView->setSubItem(row, 2, QString::fromStdString(DescrAddForm->todoCategoryText()));
      ListView->setSubItem(row, 3, QString::fromStdString(DescrAddForm->changeByText()));
    }
  // The dialog now holds the last state of the model, not the selected one. Callers select a row
  // or load the current state afterwards to put that right.
  ListView->setUpdatesEnabled(true);
}

void TTaskStateModelsForm::fillDocStateList() {
  DocListView->setUpdatesEnabled(false);
  DocListView->clear();
  if (DocStateModel* model = currentDocModel())
    for (std::uint32_t i = 0; i < model->size(); ++i) {
      const DocStateDescr* state = model->at(i);
      if (!state) continue;
      // Loaded before the row is added because the picture index below is read from the dialog's
      // change-by box.
      loadDocStateIntoDialog(state);
      // Falls back on the state's own value when there is no dialog. A combo box without a
      // selection reports -1, which gives picture 4 and thus an empty icon.
      const int changeBy = DocStateDescrForm ? DocStateDescrForm->ChangeByCB->itemIndex() : state->changeBy();
      const int row = addRow(DocListView, state->name().c_str(), state->getId(), kFirstDocImage + changeBy);
      if (DocStateDescrForm) DocListView->setSubItem(row, 1, QString::fromStdString(DocStateDescrForm->changeByText()));
      // This column needs no dialog: its text comes from the two select-by flags of the state
      // itself.
      DocListView->setSubItem(
          row, 2, QString::fromStdString(StateModelRules::selectByText(state->selectByManager(), state->selectByUser())));
    }
  DocListView->setUpdatesEnabled(true);
}

void TTaskStateModelsForm::selectTaskStateRow(std::uint32_t stateId) {
  // Selects the first row whose stored id matches. If the state is no longer listed, the loop ends
  // without touching the selection.
  for (int row = 0; row < ListView->itemCount(); ++row)
    if (std::uint32_t(ListView->itemData(row)) == stateId) return ListView->setSelectedIndex(row);
}

void TTaskStateModelsForm::selectDocStateRow(std::uint32_t stateId) {
  for (int row = 0; row < DocListView->itemCount(); ++row)
    if (std::uint32_t(DocListView->itemData(row)) == stateId) return DocListView->setSelectedIndex(row);
}

// ---- enabling ----

void TTaskStateModelsForm::MoveDownActionUpdate() {
  // A null model and a row of -1 are passed on as they are; the decision for all six actions rests
  // with StateModelRules. This must run after any change to the model or the selection, since both
  // feed the result.
  const StateModelRules::PageActions a = StateModelRules::taskPageActions(currentTaskModel(), ListView->selectedIndex());
  MoveUpAction->setEnabled(a.moveUp);
  MoveDownAction->setEnabled(a.moveDown);
  RemoveDescrAction->setEnabled(a.removeState);
  EditDeskrAction->setEnabled(a.editState);
  RemoveModelAction->setEnabled(a.removeModel);
  AddDescrAction->setEnabled(a.addState);
}

void TTaskStateModelsForm::DocAddDescrActionUpdate() {
  // Works like MoveDownActionUpdate, with the rules for document models.
  const StateModelRules::PageActions a = StateModelRules::docPageActions(currentDocModel(), DocListView->selectedIndex());
  DocMoveUpAction->setEnabled(a.moveUp);
  DocMoveDownAction->setEnabled(a.moveDown);
  DocRemoveDescrAction->setEnabled(a.removeState);
  DocEditDeskrAction->setEnabled(a.editState);
  DocRemoveModelAction->setEnabled(a.removeModel);
  DocAddDescrAction->setEnabled(a.addState);
}

// There is no default branch, so a compiler that checks enum switches can point here when Change
// gains a value. Only Done returns true.
bool TTaskStateModelsForm::reportChange(Change change) {
  switch (change) {
    case Change::Done: return true;
    case Change::InUse:
      Ui::prompts().message("A project has taken this state model: its states can no longer be added, moved or "
                            "removed, and the model cannot be removed.",
                            Ui::MessageKind::Warning, Ui::mbOK);
      break;
    case Change::Full:
      Ui::prompts().message("A task state model holds at most " + std::to_string(StateModelRules::kMaxTaskStates) +
                                " states.",
                            Ui::MessageKind::Warning, Ui::mbOK);
      break;
    case Change::LastOfGroup:
      Ui::prompts().message("Every group keeps at least one state: this is the last state of its group.",
                            Ui::MessageKind::Warning, Ui::mbOK);
      break;
    // Gone or no neighbour: the list is shown afresh and says why.
    case Change::Gone:
    case Change::NoMove: break;
  }
  return false;
}

// ---- task models and states ----

void TTaskStateModelsForm::CeiateBtnClick() {
  std::string name;
  CommonRoot* common = commonRoot ? commonRoot() : nullptr;
  TaskStateModelList* list = common ? common->taskStateModels() : nullptr;
  if (list && DescrAddForm && Ui::prompts().inputText("", Texts::msg(kEntryNewName), name)) {
    // The model and its first states are created in one transaction block rather than in a block
    // for each state.
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      // Must be set before the loop, because addTaskStateFromDialog finds its target model through
      // fTaskModelId.
      fTaskModelId = StateModelRules::createTaskModel(*list, name)->getId();
      // One state per group, named after the group's (translated) caption.
      for (int group = 0; group < DescrAddForm->GroupCB->count(); ++group) {
        // The dialog serves as the carrier here without being shown: each pass writes a name and
        // flags into it, and addTaskStateFromDialog reads them back. Four groups in the combo box
        // lead to four passes, for groups 0 to 3.
        DescrAddForm->copyState(DescrAddForm->GroupCB->itemText(group).toStdString(),
                                TaskStateFlags::newModelState(group));
        addTaskStateFromDialog(true);
      }
    });
  }
  // Selects the last entry and sets fTaskModelId again from it, which also fills the list and the
  // status panel.
  refillTaskModels(true);
}

Change TTaskStateModelsForm::addTaskStateFromDialog(bool append, TaskStateDescr** added) {
  // Reads name and flags from the dialog, so the caller must have filled it by showing it or with
  // copyState. It opens no transaction block itself; its callers here already run it inside one.
  TaskStateModel* model = currentTaskModel();
  if (!model || !DescrAddForm) return Change::Gone;
  return StateModelRules::addTaskState(*model, DescrAddForm->stateName(), DescrAddForm->flags(), currentTaskState(),
                                       append, added);
}

void TTaskStateModelsForm::AddDescrActionExecute() {
  TaskStateModel* model = currentTaskModel();
  if (!model || !DescrAddForm) return;
  // Refused before the dialog: the model cannot take another state.
  if (model->size() >= StateModelRules::kMaxTaskStates) return void(reportChange(Change::Full));
  // Only the name is emptied. The other fields keep the values last loaded, so a new state starts
  // from the settings of the selected one.
  DescrAddForm->NameEdit->clear();
  if (DescrAddForm->showModal() != Ui::ModalResult::Ok) return;
  TaskStateDescr* added = nullptr;
  Change change = Change::Gone;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { change = addTaskStateFromDialog(false, &added); });
  reportChange(change);
  fillTaskStateList();
  // If nothing was added, the selection returns to the state that was current before the command.
  selectTaskStateRow(added ? added->getId() : fTaskStateId);
  MoveDownActionUpdate();
}

void TTaskStateModelsForm::EditDeskrActionExecute() {
  TaskStateModel* model = currentTaskModel();
  TaskStateDescr* state = currentTaskState();
  if (!model || !state || !DescrAddForm) return;
  const bool restricted = model->inUse();
  // Ids are kept instead of relying on the pointers, which may be stale once the modal dialog has
  // run its event loop.
  const std::uint32_t modelId = model->getId(), stateId = state->getId();
  // Tells the dialog whether the model was in use when editing began. The same value decides below
  // whether a second check is needed.
  DescrAddForm->restrictForEdit(restricted);
  if (DescrAddForm->showModal() != Ui::ModalResult::Ok) return;
  // Found again and checked inside the block: a project may have taken the
  // model while the dialog was open, which then forbids what was unlocked.
  Change change = Change::Gone;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // Set inside the block as well, so an early return reports Gone whatever the variable held
    // before.
    change = Change::Gone;
    auto* liveModel = dynamic_cast<TaskStateModel*>(find(modelId));
    auto* liveState = dynamic_cast<TaskStateDescr*>(find(stateId));
    if (!liveModel || !liveState) return;
    const TaskStateFlags::Fields typed = DescrAddForm->fields();
    const TaskStateFlags::Fields stored = TaskStateFlags::decode(liveState->flags());
    // Matters only if the model was free when the dialog opened and is in use now. If the category
    // was changed from 1 to 2 in that time, the whole edit is refused, name included; if only the
    // name was changed, the edit still goes through.
    if (!restricted && liveModel->inUse() &&
        (typed.todoCategory != stored.todoCategory || typed.requiresApprove != stored.requiresApprove)) {
      change = Change::InUse;
      return;
    }
    TaskStateFlags::applyEdit(liveState, DescrAddForm->stateName(), typed);
    change = Change::Done;
  });
  reportChange(change);
  fillTaskStateList();
  selectTaskStateRow(stateId);
  MoveDownActionUpdate();
}

void TTaskStateModelsForm::moveTaskState(int step) {
  TaskStateModel* model = currentTaskModel();
  if (!model) return;
  // The flag keeps selection changes during the rebuild from overwriting fTaskStateId, which
  // selectTaskStateRow needs to find the moved state at its new row.
  fMoving = true;
  Change change = Change::Gone;
  try {
    Vexil::Sync::runTransactBlock(vexilDbgGroup,
                                  [&] { change = StateModelRules::moveTaskState(*model, currentTaskState(), step); });
  } catch (...) {
    // Left set, the flag would make both lists ignore selections until the form is shown again.
    fMoving = false;
    throw;
  }
  fillTaskStateList();
  selectTaskStateRow(fTaskStateId);
  fMoving = false;
  // The moved state stays the current one, and the dialog shows it again.
  loadTaskStateIntoDialog(currentTaskState());
  reportChange(change);
  MoveDownActionUpdate();
}

// The step is a direction in list order: -1 towards the top, +1 towards the bottom.
void TTaskStateModelsForm::MoveUpActionExecute() { moveTaskState(-1); }
void TTaskStateModelsForm::MoveDownActionExecute() { moveTaskState(+1); }

void TTaskStateModelsForm::RemoveDescrActionExecute() {
  const int row = ListView->selectedIndex();
  TaskStateModel* model = currentTaskModel();
  if (row < 0 || !model) return;
  // Read before the question is asked, since the prompt shows the name of the selected row.
  const std::string name = ListView->itemCaption(row).toStdString();
  if (!Ui::prompts().confirm(Texts::formatMessage(kDeleteState, {name}))) return;
  // The state is taken from the row's stored id after the user has confirmed, so one deleted in
  // the meantime comes back as null and not as a stale pointer.
  auto* state = dynamic_cast<TaskStateDescr*>(find(std::uint32_t(ListView->itemData(row))));
  Change change = Change::Gone;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { change = StateModelRules::removeTaskState(*model, state); });
  reportChange(change);
  fillTaskStateList();
  // The removed state can no longer be reselected, so the first row becomes current; an empty list
  // gets no selection.
  if (ListView->itemCount() > 0) ListView->setSelectedIndex(0);
  MoveDownActionUpdate();
}

void TTaskStateModelsForm::RemoveModelActionExecute() {
  CommonRoot* common = commonRoot ? commonRoot() : nullptr;
  TaskStateModelList* list = common ? common->taskStateModels() : nullptr;
  TaskStateModel* model = currentTaskModel();
  if (!list || !model) return;
  // The combo box entry supplies the name for the question, while the model to be removed comes
  // from fTaskModelId.
  if (!Ui::prompts().confirm(Texts::formatMessage(kDeleteModel, {StateModelCB->currentText().toStdString()})))
    return;
  Change change = Change::Gone;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { change = StateModelRules::removeTaskModel(*list, model); });
  reportChange(change);
  // The whole combo box is rebuilt and its first model chosen, whether or not the removal was
  // accepted, so the page matches what is stored.
  refillTaskModels(false);
}

// ---- document models and states ----

void TTaskStateModelsForm::Button1Click() {
  std::string name;
  CommonRoot* common = commonRoot ? commonRoot() : nullptr;
  DocStateModelList* list = common ? common->docStateModels() : nullptr;
  // Unlike a new task model, a document model is created here without any states, so no state
  // dialog is needed.
  if (list && Ui::prompts().inputText("", Texts::msg(kEntryNewName), name))
    Vexil::Sync::runTransactBlock(vexilDbgGroup,
                                  [&] { fDocModelId = StateModelRules::createDocModel(*list, name)->getId(); });
  refillDocModels(true);
}

Change TTaskStateModelsForm::addDocStateFromDialog(DocStateDescr** added) {
  DocStateModel* model = currentDocModel();
  if (!model || !DocStateDescrForm) return Change::Gone;
  // No neighbour and no append choice are passed, in contrast to the task page: the position of a
  // new document state is left to addDocState.
  return StateModelRules::addDocState(*model, DocStateDescrForm->stateName(),
                                      StateModelRules::encodeDoc(DocStateDescrForm->fields()), added);
}

void TTaskStateModelsForm::DocAddDescrActionExecute() {
  if (!currentDocModel() || !DocStateDescrForm) return;
  // As on the task page, only the name is cleared and the remaining fields keep the values last
  // loaded.
  DocStateDescrForm->NameEdit->clear();
  if (DocStateDescrForm->showModal() != Ui::ModalResult::Ok) return;
  DocStateDescr* added = nullptr;
  Change change = Change::Gone;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { change = addDocStateFromDialog(&added); });
  reportChange(change);
  fillDocStateList();
  // Falls back on the previously current state when the addition was refused.
  selectDocStateRow(added ? added->getId() : fDocStateId);
  DocAddDescrActionUpdate();
}

void TTaskStateModelsForm::DocEditDeskrActionExecute() {
  DocStateModel* model = currentDocModel();
  DocStateDescr* state = currentDocState();
  if (!model || !state || !DocStateDescrForm) return;
  const std::uint32_t modelId = model->getId(), stateId = state->getId();
  if (DocStateDescrForm->showModal() != Ui::ModalResult::Ok) return;
  // Found again inside the block: the dialog's event loop may let a
  // synchronisation remove the model or the state.
  Change change = Change::Gone;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    change = Change::Gone;
    auto* liveModel = dynamic_cast<DocStateModel*>(find(modelId));
    auto* liveState = dynamic_cast<DocStateDescr*>(find(stateId));
    if (!liveModel || !liveState) return;
    // The outcome is set ahead of each test: missing objects leave Gone, a model in use leaves
    // InUse, and only a completed edit reaches Done. Here a model in use refuses the whole edit,
    // while the task page still accepts a change of name.
    change = Change::InUse;
    if (liveModel->inUse()) return;
    StateModelRules::applyDocEdit(liveState, DocStateDescrForm->stateName(), DocStateDescrForm->fields());
    change = Change::Done;
  });
  reportChange(change);
  fillDocStateList();
  selectDocStateRow(stateId);
  DocAddDescrActionUpdate();
}

void TTaskStateModelsForm::moveDocState(int step) {
  DocStateModel* model = currentDocModel();
  if (!model) return;
  // Same protocol as moveTaskState. The shared flag is raised before the change and lowered only
  // after the row is selected again, or before the exception is passed on.
  fMoving = true;
  Change change = Change::Gone;
  try {
    Vexil::Sync::runTransactBlock(vexilDbgGroup,
                                  [&] { change = StateModelRules::moveDocState(*model, currentDocState(), step); });
  } catch (...) {
    fMoving = false;
    throw;
  }
  fillDocStateList();
  selectDocStateRow(fDocStateId);
  fMoving = false;
  // Needed because the selection handler skipped the loading during the move, and filling the list
  // left another state in the dialog.
  loadDocStateIntoDialog(currentDocState());
  reportChange(change);
  DocAddDescrActionUpdate();
}

void TTaskStateModelsForm::DocMoveUpActionExecute() { moveDocState(-1); }
void TTaskStateModelsForm::DocMoveDownActionExecute() { moveDocState(+1); }

void TTaskStateModelsForm::DocRemoveDescrActionExecute() {
  const int row = DocListView->selectedIndex();
  DocStateModel* model = currentDocModel();
  if (row < 0 || !model) return;
  const std::string name = DocListView->itemCaption(row).toStdString();
  if (!Ui::prompts().confirm(Texts::formatMessage(kDeleteState, {name}))) return;
  // Looked up only after the confirmation, through the id stored with the row, for the same reason
  // as on the task page.
  auto* state = dynamic_cast<DocStateDescr*>(find(std::uint32_t(DocListView->itemData(row))));
  Change change = Change::Gone;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { change = StateModelRules::removeDocState(*model, state); });
  reportChange(change);
  fillDocStateList();
  if (DocListView->itemCount() > 0) DocListView->setSelectedIndex(0);
  DocAddDescrActionUpdate();
}

void TTaskStateModelsForm::DocRemoveModelActionExecute() {
  CommonRoot* common = commonRoot ? commonRoot() : nullptr;
  DocStateModelList* list = common ? common->docStateModels() : nullptr;
  DocStateModel* model = currentDocModel();
  if (!list || !model) return;
  if (!Ui::prompts().confirm(Texts::formatMessage(kDeleteModel, {DocModelCB->currentText().toStdString()}))) return;
  Change change = Change::Gone;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { change = StateModelRules::removeDocModel(*list, model); });
  reportChange(change);
  // Rebuilds the combo box, which in turn resets fDocModelId, the status panel and the list to the
  // first remaining model, or to none.
  refillDocModels(false);
}

void TTaskStateModelsForm::Button5Click() { close(); }
