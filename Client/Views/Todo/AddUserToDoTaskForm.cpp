/*
 * Builds the dialog for a new assignment and keeps its lists in step with each other. When it is
 * shown, fill() resets the inputs and loads the groups, and fillUserList() then loads the accounts
 * of the chosen group. The user box and fAccounts are filled together, so a position in one is
 * valid in the other. Choosing a group refills the users, and the check box for the whole group
 * locks the user box. Nothing is stored here: the caller reads the result methods after the dialog
 * closes with Ok, while the controls still hold the choices.
 */
#include "AddUserToDoTaskForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QAbstractItemView>
#include <QVBoxLayout>

#include "AppHost.h"
#include "DbAccounts.h"
#include "DbRoot.h"
#include "FormTranslation.h"
#include "Messages.h"
#include "TodoElemPropForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TAddUserToDoTaskForm> AddUserToDoTaskForm;

namespace {
// Characters the user and group boxes are sized for.
constexpr int kNameBoxChars = 36;
}  // namespace

// Creates the controls first, then the layouts and the signal connections, and translates last,
// when the captions to be translated are all set. The lists of groups and users stay empty until
// fill().
TAddUserToDoTaskForm::TAddUserToDoTaskForm(QWidget* parent)
    : Ui::Form("AddUserToDoTaskForm", "TAddUserToDoTaskForm", parent) {
  setWindowTitle(QStringLiteral("Add Assignment"));
  // Evaluated on each call, so a database opened later is found. It gives null without a root or
  // when the root's accounts object has another type, and callers treat that as an empty
  // directory.
  directory = []() -> Accounts* {
    DatabaseRoot* root = AppLogic::AppHost::current().databaseRoot();
    return root ? dynamic_cast<Accounts*>(root->accounts()) : nullptr;
  };
  Panel3 = new Ui::TPanel(this, "Panel3");
  Panel1 = new Ui::TPanel(this, "Panel1");
  auto label = [](QWidget* parent, const char* name, const char* text, QWidget* buddy) {
    auto* l = new Ui::TLabel(parent, name);
    l->setText(QString::fromUtf8(text));
    // The "&" in a label's text works as a shortcut only with a buddy, which then receives the
    // focus.
    if (buddy) l->setBuddy(buddy);
    return l;
  };
  TCB = new Ui::TComboBox(Panel3, "TCB");
  TCB->setStyle(Ui::TComboBox::DropDownList);
  // The entries are added in the order of their codes, so the position in the box is the action
  // code that assignmentAction() returns.
  for (int code = 0; code < 6; ++code) TCB->addItem(QString::fromStdString(assignmentActionText(code)));
  EfortEdit = new Ui::TEdit(Panel3, "EfortEdit");
  RecursiveCB = new Ui::TCheckBox(Panel3, "RecursiveCB");
  RecursiveCB->setText(QStringLiteral("Add recursive."));
  GroupCB = new Ui::TComboBox(Panel3, "GroupCB");
  GroupCB->setStyle(Ui::TComboBox::DropDownList);
  AllUsersChB = new Ui::TCheckBox(Panel3, "AllUsersChB");
  AllUsersChB->setText(QStringLiteral("All users in group."));
  ManagerCB = new Ui::TComboBox(Panel3, "ManagerCB");
  ManagerCB->setStyle(Ui::TComboBox::DropDownList);
  TodoMemo = new Ui::TMemo(Panel3, "TodoMemo");
  TodoMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  TodoMemo->setFixedHeight(60);
  Label1 = label(Panel3, "Label1", "&Action:", TCB);
  Label2 = label(Panel3, "Label2", "&Effort:", EfortEdit);
  Label5 = label(Panel3, "Label5", "From Group:", GroupCB);
  Label3 = label(Panel3, "Label3", "&Users:", ManagerCB);
  Label4 = label(Panel3, "Label4", "&Notes:", TodoMemo);
  auto* grid = new QGridLayout(Panel3);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(TCB, 0, 1, 1, 2);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(EfortEdit, 1, 1);
  grid->addWidget(RecursiveCB, 1, 2);
  grid->addWidget(Label5, 2, 0);
  grid->addWidget(GroupCB, 2, 1);
  grid->addWidget(AllUsersChB, 2, 2);
  grid->addWidget(Label3, 3, 0);
  grid->addWidget(ManagerCB, 3, 1, 1, 2);
  grid->addWidget(Label4, 4, 0, Qt::AlignTop);
  grid->addWidget(TodoMemo, 4, 1, 1, 2);

  SelectButton = new Ui::TBitBtn(Panel1, "SelectButton");
  SelectButton->setText(QStringLiteral("&Select"));
  SelectButton->setDefault(true);
  // The button has no modal result of its own, unlike Cancel: the handler first puts the group
  // check box in order and then closes the dialog.
  QObject::connect(SelectButton, &QPushButton::clicked, this, [this] { SelectButtonClick(); });
  SelectDatabaseCancelButton = new Ui::TBitBtn(Panel1, "SelectDatabaseCancelButton");
  SelectDatabaseCancelButton->setText(QStringLiteral("Cancel"));
  SelectDatabaseCancelButton->setCancel(true);
  SelectDatabaseCancelButton->setModalResult(Ui::ModalResult::Cancel);
  auto* buttons = new QHBoxLayout(Panel1);
  buttons->addStretch(1);
  buttons->addWidget(SelectButton);
  buttons->addWidget(SelectDatabaseCancelButton);
  auto* column = new QVBoxLayout(this);
  column->addWidget(Panel3);
  column->addWidget(Panel1);
  // The dialog takes the size its layout asks for and cannot be resized by the user.
  column->setSizeConstraint(QLayout::SetFixedSize);

  // Log-ins, names and group names are the users' own and may be of any
  // length: the boxes keep their width and elide, so the dialog never grows
  // past the screen.
  for (QComboBox* box : {static_cast<QComboBox*>(GroupCB), static_cast<QComboBox*>(ManagerCB)}) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(kNameBoxChars);
    box->view()->setTextElideMode(Qt::ElideMiddle);
  }

  QObject::connect(GroupCB, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) { GroupCBChange(); });
  QObject::connect(AllUsersChB, &QCheckBox::toggled, this, [this](bool) { AllUsersChBClick(); });
  Texts::translateForm(this);
}

void TAddUserToDoTaskForm::formShow() {
  fill();
  Ui::Form::formShow();
}

void TAddUserToDoTaskForm::fill() {
  AllUsersChB->setChecked(false);
  AllUsersChB->setEnabled(false);
  TCB->setCurrentIndex(0);
  EfortEdit->setText(QStringLiteral("0"));
  TodoMemo->clear();
  TCB->setFocus();
  RecursiveCB->setChecked(false);
  // Clearing the box and adding its first entry both change the current index and so call
  // GroupCBChange(). The flag keeps these calls from loading the users while the group list is
  // half built.
  fFilling = true;
  GroupCB->clear();
  // The first entry stands for no particular group; with it chosen, all accounts are listed.
  GroupCB->addItem(QString::fromStdString(Texts::msg(208)));
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    if (Accounts* accounts = directory ? directory() : nullptr)
      for (std::uint32_t i = 0; i < accounts->groupCount(); ++i)
        if (AccountGroup* g = accounts->group(i)) GroupCB->addItem(QString::fromUtf8(g->name().c_str()));
  });
  fFilling = false;
  GroupCB->setCurrentIndex(0);
  // Called directly, since the first entry became current when it was added and setting index 0
  // again sends no signal.
  fillUserList();
}

// Empties and refills the user box and fAccounts side by side. A skipped account is left out of
// both, so chosenAccount() can use the position in the box as an index.
void TAddUserToDoTaskForm::fillUserList() {
  ManagerCB->clear();
  fAccounts.clear();
  Accounts* accounts = directory ? directory() : nullptr;
  const int k = GroupCB->currentIndex();
  // Deleted accounts take no assignments.
  auto add = [&](Account* a) {
    if (!a || a->isDeleted()) return;
    fAccounts.push_back(a);
    // The log-in and the full name are separated by a tab within one entry.
    ManagerCB->addItem(QString::fromUtf8(a->userId().c_str()) + QStringLiteral("\t") +
                       QString::fromUtf8(a->fullName().c_str()));
  };
  // Entry k of the group box reads group k - 1, because entry 0 is the one for all accounts:
  // choosing entry 3 lists the members of group 2.
  if (accounts && k > 0) {
    if (AccountGroup* g = accounts->group(std::uint32_t(k - 1)))
      for (std::uint32_t i = 0; i < g->memberCount(); ++i) add(g->memberAt(i));
  } else if (accounts) {
    for (std::uint32_t i = 0; i < accounts->count(); ++i) add(accounts->at(i));
  }
  if (!fAccounts.empty()) ManagerCB->setCurrentIndex(0);
  // With nobody to choose the dialog can only be cancelled. This also covers a group without
  // members.
  SelectButton->setEnabled(!fAccounts.empty());
}

void TAddUserToDoTaskForm::GroupCBChange() {
  const bool group = GroupCB->currentIndex() > 0;
  AllUsersChB->setEnabled(group);
  // Unchecking also unlocks the user box again, through the toggled signal and AllUsersChBClick().
  if (!group) AllUsersChB->setChecked(false);
  if (!fFilling) fillUserList();
}

void TAddUserToDoTaskForm::AllUsersChBClick() { ManagerCB->setEnabled(!AllUsersChB->isChecked()); }

void TAddUserToDoTaskForm::SelectButtonClick() {
  // A disabled check box must not count as a choice, or chosenGroup() would look for a group where
  // none is selected.
  if (!AllUsersChB->isEnabled()) AllUsersChB->setChecked(false);
  setModalResult(Ui::ModalResult::Ok);
}

int TAddUserToDoTaskForm::assignmentAction() const { return TCB->currentIndex(); }
std::string TAddUserToDoTaskForm::effortText() const { return EfortEdit->text().toStdString(); }
bool TAddUserToDoTaskForm::recursive() const { return RecursiveCB->isChecked(); }
std::string TAddUserToDoTaskForm::noteText() const { return TodoMemo->toPlainText().toStdString(); }

// Null when the box has no current entry, as with an empty list.
Account* TAddUserToDoTaskForm::chosenAccount() const {
  const int i = ManagerCB->currentIndex();
  return i >= 0 && i < int(fAccounts.size()) ? fAccounts[std::size_t(i)] : nullptr;
}

// Null tells the caller to take chosenAccount() instead. The directory is asked again here, so the
// group is looked up at the time of the call.
AccountGroup* TAddUserToDoTaskForm::chosenGroup() const {
  if (!AllUsersChB->isChecked()) return nullptr;
  Accounts* accounts = directory ? directory() : nullptr;
  const int k = GroupCB->currentIndex();
  return accounts && k > 0 ? accounts->group(std::uint32_t(k - 1)) : nullptr;
}
