/*
 * Runs a modal dialog that pairs the assignments of a template's task tree with accounts. Both
 * execute overloads wrap their tree in a provider and hand it to run, which fills the group list,
 * builds a fresh grid over that provider and shows the form. Moving in the grid calls selectRow,
 * which describes the row and may list the accounts of the assignment's groups; the combo box
 * swaps that list for another. The two arrow buttons write the choice into the provider, and
 * updateOk then asks it whether OK may be pressed.
 */
#include "InsertTemplateAssignmentForm.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>

#include "AppMessages.h"
#include "DbAccounts.h"
#include "DbRoot.h"
#include "DbTemplate.h"
#include "GuardedCall.h"
#include "IconsEditor.h"
#include "ProjectModel.h"
#include "TempTaskDataProvider.h"
#include "TreeGrid.h"
#include "_OdbStorage.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

QPointer<TInsertTemplateAssignmentForm> InsertTemplateAssignmentForm;

using Vexil::Sync::SyncObject;

namespace {
// Null without a storage, without a common root, or when the root's accounts object is not an
// Accounts; callers then offer no groups or accounts from the directory.
Accounts* directoryOf(Vexil::Odb::OdbStorage* storage) {
  CommonRoot* common = storage ? DatabaseRoot::commonOf(storage) : nullptr;
  return common ? dynamic_cast<Accounts*>(common->accounts()) : nullptr;
}

// The person and group icons of the shared image lists, when the program made them.
void useSharedIcons(TempTaskDataProvider& provider) {
  if (!IconsEdit) return;
  // The check is repeated at each call because the provider keeps these lambdas after this
  // function returns, and IconsEdit may be gone by then; -1 stands for no image.
  provider.services().accountImage = [](SyncObject* account, int variant) {
    return IconsEdit ? IconsEdit->getAccountImageIndex(dynamic_cast<Account*>(account), true, variant) : -1;
  };
  provider.services().groupImage = [](SyncObject* group, int variant) {
    return IconsEdit ? IconsEdit->getGroupImageIndex(dynamic_cast<AccountGroup*>(group), variant) : -1;
  };
}

// Keeps the order in which accounts first appear and skips nulls: adding A, B, null, A leaves A,
// B.
void addOnce(std::vector<SyncObject*>& out, SyncObject* a) {
  if (a && std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
}
}  // namespace

TInsertTemplateAssignmentForm::TInsertTemplateAssignmentForm(QWidget* parent)
    : Ui::Form("InsertTemplateAssignmentForm", "TInsertTemplateAssignmentForm", parent) {
  setWindowTitle(QStringLiteral("Instantiate Assignment"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(760, 420);
  lblDescr = new Ui::TLabel(this, "lblDescr");
  lblDescr->setText(QStringLiteral("..."));
  lblDescr->setWordWrap(true);
  // Room for the longest description, three lines, without squeezing it.
  lblDescr->setMinimumHeight(lblDescr->fontMetrics().lineSpacing() * 3 + 4);
  lblDescr->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Panel1 = new Ui::TPanel(this, "Panel1");
  Panel1->setMinimumWidth(380);  // the four columns without a scroll bar
  new QVBoxLayout(Panel1);
  Panel1->layout()->setContentsMargins(0, 0, 0, 0);
  Label1 = new Ui::TLabel(this, "Label1");
  Label1->setText(QStringLiteral("Choose Suitable Individual:"));
  Label1->hide();
  UserLV = new Ui::TListView(this, "UserLV");
  UserLV->setViewStyle(Ui::TListView::Report);
  UserLV->addColumn(QStringLiteral("ID"), 90);
  UserLV->addColumn(QStringLiteral("Name"), 120);
  UserLV->setReadOnly(true);
  GroupCB = new Ui::TComboBox(this, "GroupCB");
  GroupCB->setStyle(Ui::TComboBox::DropDownList);
  Button1 = new Ui::TButton(this, "Button1");
  Button1->setText(QStringLiteral("<<"));
  Button3 = new Ui::TButton(this, "Button3");
  Button3->setText(QStringLiteral(">>"));
  OKBtn = new Ui::TButton(this, "OKBtn");
  OKBtn->setText(QStringLiteral("OK"));
  // OK needs no click handler: by the time it can be pressed the choices are already in the
  // provider, where accountFor finds them.
  OKBtn->setModalResult(Ui::ModalResult::Ok);
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("Cancel"));
  Button2->setCancel(true);
  Button2->setModalResult(Ui::ModalResult::Cancel);

  auto* middle = new QVBoxLayout;
  middle->addStretch(1);
  middle->addWidget(Button1);
  middle->addWidget(Button3);
  middle->addStretch(1);
  auto* users = new QVBoxLayout;
  users->addWidget(Label1);
  users->addWidget(UserLV, 1);
  users->addWidget(GroupCB);
  auto* body = new QHBoxLayout;
  body->addWidget(Panel1, 3);
  body->addLayout(middle);
  body->addLayout(users, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(Button2);
  auto* main = new QVBoxLayout(this);
  main->addWidget(lblDescr);
  main->addLayout(body, 1);
  main->addLayout(buttons);

  QObject::connect(Button1, &QPushButton::clicked, this, ClientProgram::guard([this] { Button1Click(); }));
  QObject::connect(Button3, &QPushButton::clicked, this, ClientProgram::guard([this] { Button3Click(); }));
  // The activated signal comes only from the user's own choice, so setItemIndex(0) in run does not
  // call GroupCBChange before the new provider and grid exist.
  QObject::connect(GroupCB, &QComboBox::activated, this, ClientProgram::guard([this] { GroupCBChange(); }));
  UserLV->OnDblClick = [this](int) { ClientProgram::guarded([this] { Button1Click(); }); };
}

TInsertTemplateAssignmentForm::~TInsertTemplateAssignmentForm() {
  // The grid holds a raw pointer to the provider. Members are destroyed in reverse order of
  // declaration, which would take fProvider first, so the grid is dropped here by hand.
  fGrid.reset();
  // Cleared only when the global points at this very form; destroying a second instance leaves it
  // alone.
  if (InsertTemplateAssignmentForm == this) InsertTemplateAssignmentForm = nullptr;
}

Ui::ModalResult TInsertTemplateAssignmentForm::execute(TaskTreeNode* templateRoot) {
  return run(std::make_unique<TempTaskDataProvider>(templateRoot), templateRoot ? templateRoot->storage() : nullptr);
}

Ui::ModalResult TInsertTemplateAssignmentForm::execute(TaskTreeRoot* templateTree) {
  return run(std::make_unique<TempTaskDataProvider>(templateTree), templateTree ? templateTree->storage() : nullptr);
}

// Starts each showing from scratch and returns how the dialog was closed. The provider stays alive
// after showModal returns, which is what lets accountFor answer until the next call.
Ui::ModalResult TInsertTemplateAssignmentForm::run(std::unique_ptr<TempTaskDataProvider> provider,
                                                   Vexil::Odb::OdbStorage* storage) {
  // The old grid goes first, then the provider it reads.
  fGrid.reset();
  fProvider.reset();
  fStorage = storage;
  GroupCB->clear();
  // The positions matter to GroupCBChange and selectRow: entry 0 lists the members of the
  // assignment's own groups, entry 1 the whole directory, and the single groups follow from entry
  // 2.
  GroupCB->addItem(QString::fromStdString(AppLogic::appMessage(211)));
  GroupCB->addItem(QString::fromStdString(AppLogic::appMessage(208)));
  if (Accounts* directory = directoryOf(fStorage))
    for (std::uint32_t i = 0; i < directory->groupCount(); ++i)
      if (AccountGroup* g = directory->group(i)) GroupCB->addObject(QString::fromUtf8(g->name().c_str()), g);
  GroupCB->setItemIndex(0);
  UserLV->clear();

  fCurrentAssignment = nullptr;
  fProvider = std::move(provider);
  useSharedIcons(*fProvider);
  fProvider->services().activeProject = activeProject;
  fGrid = std::make_unique<TreeGrid>(Panel1, fProvider.get());
  fGrid->setColumnCount(4);
  // Message number of the caption and width for columns 0 to 3. The widths add up to 350, which
  // fits in the 380 that Panel1 keeps as its minimum.
  const struct {
    int message, width;
  } columns[] = {{80, 130}, {212, 100}, {156, 70}, {213, 50}};
  for (int id = 0; id < 4; ++id) {
    fGrid->setColumnCaption(id, AppLogic::appMessage(columns[id].message).c_str());
    fGrid->setColumnWidth(id, columns[id].width);
    fGrid->setColumnReadOnly(id, true);
  }
  fGrid->fShowIndicator = false;
  fGrid->fMultiSelect = true;
  fGrid->fReadOnly = true;
  if (IconsEdit) fGrid->setAltImages(&IconsEdit->DImList);
  Panel1->layout()->addWidget(fGrid->widget());
  fGrid->expandAll();
  // Every row the user moves to, by click or key (the select-cell event).
  fGrid->OnSelectCell = [this](int, int row, bool&) { ClientProgram::guarded([this, row] { selectRow(row); }); };
  updateOk();
  return showModal();
}

// Null before the first execute; afterwards the provider decides.
SyncObject* TInsertTemplateAssignmentForm::accountFor(SyncObject* templateAssignment) {
  return fProvider ? fProvider->accountFor(templateAssignment) : nullptr;
}

void TInsertTemplateAssignmentForm::updateOk() { OKBtn->setEnabled(fProvider && fProvider->allAssigned()); }

// Shows the accounts in the order given, leaving out null entries and objects that are not
// accounts. The first row ends up selected, so "<<" works without picking a person first; with an
// empty list nothing is selected and Button1Click returns early.
void TInsertTemplateAssignmentForm::fillUsers(const std::vector<SyncObject*>& accounts) {
  UserLV->clear();
  for (SyncObject* o : accounts)
    if (auto* a = dynamic_cast<Account*>(o)) {
      const int image = IconsEdit ? IconsEdit->getAccountImageIndex(a, false, 0) : -1;
      // The Account pointer is stored with the row; Button1Click casts it back to the same type.
      const int row = UserLV->addItem(QString::fromUtf8(a->userId().c_str()), a, image);
      UserLV->setSubItem(row, 1, QString::fromUtf8(a->fullName().c_str()));
      if (image >= 0)
        if (QStandardItem* item = UserLV->model()->item(row, 0))
          item->setIcon(QIcon(QPixmap::fromImage(IconsEdit->DImList.image(image))));
    }
  if (UserLV->itemCount() > 0) UserLV->setSelectedIndex(0);
}

// Lists a person once even when several groups contain them: groups with A, B and B, C give A, B,
// C. Null or an object of another type empties the list.
void TInsertTemplateAssignmentForm::fillMembersOf(SyncObject* assignment) {
  std::vector<SyncObject*> members;
  if (auto* t = dynamic_cast<TemplateAssignment*>(assignment))
    for (std::uint32_t g = 0; g < t->groupCount(); ++g)
      if (AccountGroup* group = t->groupAt(g))
        for (std::uint32_t i = 0; i < group->memberCount(); ++i) addOnce(members, group->memberAt(i));
  fillUsers(members);
}

void TInsertTemplateAssignmentForm::selectRow(int row) {
  if (!fGrid || row < 1) return;
  // Grid row 0 is not a data row, while getRowId counts data rows from 0: grid row 3 is asked for
  // as 2.
  auto* object = fStorage ? fStorage->findObject(fGrid->getRowId(row - 1)) : nullptr;
  auto* assignment = dynamic_cast<TemplateAssignment*>(object);
  if (!assignment) {
    // The user list stays as it is, but forgetting the current assignment means that the next
    // assignment row refills it while entry 0 is chosen.
    fCurrentAssignment = nullptr;
    lblDescr->setText(windowTitle());
    return;
  }
  // Refilling would move the selection back to the first person, so it is skipped for the
  // assignment already listed.
  if (assignment != fCurrentAssignment && GroupCB->itemIndex() == 0) {
    fillMembersOf(assignment);
    fCurrentAssignment = assignment;
  }
  // The assignment can only have come from fStorage, and a grid exists only together with a
  // provider, so neither pointer needs a check here.
  auto* task = dynamic_cast<TaskTreeNode*>(fStorage->findObject(fProvider->getParent(assignment->getId())));
  if (!task) return;
  Account* own = assignment->getAccount();
  // Message 205 takes the task name and the user id, 206 the task name alone; a deleted account
  // counts as none.
  const std::string text =
      own && !own->isDeleted()
          ? AppLogic::appMessage(205, {std::string(task->name().c_str()), std::string(own->userId().c_str())})
          : AppLogic::appMessage(206, {std::string(task->name().c_str())});
  lblDescr->setText(QString::fromStdString(text));
}

// Refills the list for the chosen entry. Entry 0 without a current assignment leaves the list as
// it is.
void TInsertTemplateAssignmentForm::GroupCBChange() {
  const int entry = GroupCB->itemIndex();
  if (entry == 0) {
    if (fCurrentAssignment) fillMembersOf(fCurrentAssignment);
    return;
  }
  std::vector<SyncObject*> accounts;
  if (entry == 1) {
    if (Accounts* directory = directoryOf(fStorage))
      for (std::uint32_t i = 0; i < directory->count(); ++i) addOnce(accounts, directory->at(i));
  } else if (auto* group = static_cast<AccountGroup*>(GroupCB->object(entry))) {
    // Entries from 2 on carry the group that run added them with; a member met twice still shows
    // once.
    for (std::uint32_t i = 0; i < group->memberCount(); ++i) addOnce(accounts, group->memberAt(i));
  }
  fillUsers(accounts);
}

// Gives the selected person to the current row and to each marked row. With row 2 current and rows
// 2 and 4 marked, row 2 is set first and the loop then sets only row 4.
void TInsertTemplateAssignmentForm::Button1Click() {
  const int user = UserLV->selectedIndex();
  if (!fGrid || !fProvider || user < 0) return;
  auto* account = static_cast<Account*>(UserLV->itemObject(user));
  const int current = fGrid->row();
  fProvider->setAccountForRow(account, current);
  // The marks are indexed by grid row, so the loop starts at 1, the first data row.
  for (int row = 1; row < int(fGrid->fMarks.size()); ++row)
    if (row != current && fGrid->fMarks[std::size_t(row)] == TreeGrid::kMarked) fProvider->setAccountForRow(account, row);
  fGrid->widget()->update();
  updateOk();
}

// Passes a null account for the current row only; marked rows are not touched, unlike in
// Button1Click. OK may become disabled again.
void TInsertTemplateAssignmentForm::Button3Click() {
  if (!fGrid || !fProvider) return;
  fProvider->setAccountForRow(nullptr, fGrid->row());
  fGrid->widget()->update();
  updateOk();
}
