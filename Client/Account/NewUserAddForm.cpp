/*
 * Runs the dialog for one account. The constructor builds the three tabs and connects them once;
 * each show goes through FormShow(), which fills the pages from fAccount, or prepares them for a
 * new account when it is null, and rebuilds the custom-detail controls from the current layout.
 * OkBtnClick() checks the input and accepts the dialog only when it passes; the caller then takes
 * values() and calls writeDetails(), the one method here that stores into the account. fOrgNodeId
 * and fColour hold edited state beside the controls, which merely display the node's name and the
 * colour.
 */
#include "NewUserAddForm.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "AddProjectToOrgStructForm.h"
#include "AppHost.h"
#include "CustomDetails.h"
#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbOrgStruct.h"
#include "DbRoot.h"
#include "DetailLayoutRenderer.h"
#include "GroupCustomColours.h"
#include "GuardedCall.h"
#include "IconsEditor.h"
#include "UserAccountsRows.h"
#include "Messages.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/QtConvert.h"
#include "Ui/TextControls.h"

// A QPointer turns null by itself when the form is deleted, so code using it must test it first.
QPointer<TNewUserAddForm> NewUserAddForm;

using namespace UserAccounts;
using ClientProgram::guarded;

namespace {

// Inverse of userBoxState(). If the pair stopped matching, rights loaded by loadRights() would
// come back different from values().
Qt::CheckState userQtState(BoxState s) {
  switch (s) {
    case BoxState::Checked: return Qt::Checked;
    case BoxState::Grayed: return Qt::PartiallyChecked;
    case BoxState::Unchecked: break;
  }
  return Qt::Unchecked;
}

BoxState userBoxState(Qt::CheckState s) {
  if (s == Qt::Checked) return BoxState::Checked;
  if (s == Qt::PartiallyChecked) return BoxState::Grayed;
  return BoxState::Unchecked;
}

}  // namespace

TNewUserAddForm::TNewUserAddForm(QWidget* parent) : Ui::Form("NewUserAddForm", "TNewUserAddForm", parent) {
  setWindowTitle(QStringLiteral("User Information"));
  setMinimumSize(447, 412);
  const auto label = [](QWidget* owner, const char* name, const char* text, QWidget* buddy) {
    auto* l = new Ui::TLabel(owner, name);
    l->setText(QString::fromUtf8(text));
    l->setBuddy(buddy);
    return l;
  };
  const auto check = [](QWidget* owner, const char* name, const char* text) {
    auto* c = new Ui::TCheckBox(owner, name);
    c->setText(QString::fromUtf8(text));
    return c;
  };

  PageControl1 = new Ui::TPageControl(this, "PageControl1");
  // Login
  LoginTabSheet = new Ui::TTabSheet(PageControl1, "LoginTabSheet");
  LoginTabSheet->setCaption(QStringLiteral("Login"));
  GroupBox1 = new Ui::TGroupBox(LoginTabSheet, "GroupBox1");
  GroupBox1->setTitle(QStringLiteral("Login Details"));
  NameEdit = new Ui::TEdit(GroupBox1, "NameEdit");
  PaswordEdit = new Ui::TEdit(GroupBox1, "PaswordEdit");
  PaswordEdit->setPasswordChar('*');
  AgainEdit = new Ui::TEdit(GroupBox1, "AgainEdit");
  AgainEdit->setPasswordChar('*');
  DisabledChB = check(GroupBox1, "DisabledChB", "&Account Disabled");
  {
    auto* grid = new QGridLayout(GroupBox1);
    grid->addWidget(label(GroupBox1, "Label1", "&User ID:", NameEdit), 0, 0);
    grid->addWidget(NameEdit, 0, 1);
    grid->addWidget(label(GroupBox1, "Label2", "&Pasword:", PaswordEdit), 1, 0);
    grid->addWidget(PaswordEdit, 1, 1);
    grid->addWidget(label(GroupBox1, "Label3", "&Type Again:", AgainEdit), 2, 0);
    grid->addWidget(AgainEdit, 2, 1);
    grid->addWidget(DisabledChB, 3, 1);
    grid->setColumnStretch(1, 1);
    auto* column = new QVBoxLayout(LoginTabSheet);
    column->addWidget(GroupBox1);
    column->addStretch(1);
  }
  // Details
  DetailsTabSheet = new Ui::TTabSheet(PageControl1, "DetailsTabSheet");
  DetailsTabSheet->setCaption(QStringLiteral(" Details "));
  GroupBox2 = new Ui::TGroupBox(DetailsTabSheet, "GroupBox2");
  GroupBox2->setTitle(QStringLiteral("User Details"));
  RealNameEdit = new Ui::TEdit(GroupBox2, "RealNameEdit");
  MailEdit = new Ui::TEdit(GroupBox2, "MailEdit");
  StructEdit = new Ui::TEdit(GroupBox2, "StructEdit");
  StructEdit->setReadOnly(true);
  // Tab skips this read-only field, but a click still gives it the focus, so its text can be
  // selected.
  StructEdit->setFocusPolicy(Qt::ClickFocus);
  BrBtn = new Ui::TButton(GroupBox2, "BrBtn");
  BrBtn->setText(QStringLiteral("..."));
  BrBtn->setFixedWidth(28);
  {
    auto* grid = new QGridLayout(GroupBox2);
    grid->addWidget(label(GroupBox2, "Label4", "&Name:", RealNameEdit), 0, 0);
    grid->addWidget(RealNameEdit, 0, 1, 1, 2);
    grid->addWidget(label(GroupBox2, "Label5", "&e-mail:", MailEdit), 1, 0);
    grid->addWidget(MailEdit, 1, 1, 1, 2);
    // The structure field cannot be typed in, so the label's shortcut leads to the browse button
    // instead.
    grid->addWidget(label(GroupBox2, "Label6", "&Organization Structure:", BrBtn), 2, 0);
    grid->addWidget(StructEdit, 2, 1);
    grid->addWidget(BrBtn, 2, 2);
    grid->setColumnStretch(1, 1);
  }
  ScrollBox = new QScrollArea(DetailsTabSheet);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  fDetailArea = new QWidget;
  // The scroll area takes ownership of fDetailArea. It does not resize its widget by default,
  // which is why FormShow() sets the size after each build.
  ScrollBox->setWidget(fDetailArea);
  // As a member, the renderer is destroyed before the base class deletes the child widgets, so
  // fDetailArea still exists at that point.
  fDetails = std::make_unique<DetailLayoutRenderer>(fDetailArea);
  {
    auto* column = new QVBoxLayout(DetailsTabSheet);
    column->addWidget(GroupBox2);
    column->addWidget(ScrollBox, 1);
  }
  // Rights
  RightsTabSheet = new Ui::TTabSheet(PageControl1, "RightsTabSheet");
  RightsTabSheet->setCaption(QStringLiteral("Rights"));
  ListView = new Ui::TListView(RightsTabSheet, "ListView");
  ListView->addColumn(QStringLiteral("Member of Groups:"), 150);
  ListView->setViewStyle(Ui::TListView::Report);
  ListView->setCheckBoxes(true);
  ListView->setReadOnly(true);
  GroupBox3 = new Ui::TGroupBox(RightsTabSheet, "GroupBox3");
  GroupBox3->setTitle(QStringLiteral("Override Group Rights"));
  AccauntChB = check(GroupBox3, "AccauntChB", "System &Administrator.");
  ctlCanCreateProject = check(GroupBox3, "ctlCanCreateProject", "Can &Create Projects.");
  ProjectChB = check(GroupBox3, "ProjectChB", "Can &Manage Projects.");
  TodoChB = check(GroupBox3, "TodoChB", "Todo &List User.");
  TimesheetUserCHB = check(GroupBox3, "TimesheetUserCHB", "&Timesheet User.");
  CanLogInChB = check(GroupBox3, "CanLogInChB", "Can Log &In.");
  CanViewDocsCB = check(GroupBox3, "CanViewDocsCB", "Can View &Documents.");
  CanViewProjDetailsCB = check(GroupBox3, "CanViewProjDetailsCB", "Can View &Project Details.");
  CanViewAccDetailsCB = check(GroupBox3, "CanViewAccDetailsCB", "Can View Account &Details.");
  // The position in this array is the numeric value of Right: rightBox(), loadRights() and
  // values() all index it that way. Reordering entries here would attach rights to the wrong
  // boxes. The loop below also stacks the boxes in this order.
  fRightBoxes = {AccauntChB, ctlCanCreateProject, ProjectChB,  TodoChB,           TimesheetUserCHB,
                 CanLogInChB, CanViewDocsCB,      CanViewProjDetailsCB, CanViewAccDetailsCB};
  {
    auto* column = new QVBoxLayout(GroupBox3);
    column->setSpacing(2);
    for (Ui::TCheckBox* box : fRightBoxes) {
      // With three states the user can click back to grey, the state that every right has when a
      // new account is started.
      box->setTristate(true);
      column->addWidget(box);
    }
  }
  GroupBox4 = new Ui::TGroupBox(RightsTabSheet, "GroupBox4");
  GantChB = check(GroupBox4, "GantChB", "Can View &Gant Chart");
  MilestoneChB = check(GroupBox4, "MilestoneChB", "Can View Mile&stone Chart");
  {
    auto* column = new QVBoxLayout(GroupBox4);
    column->setSpacing(2);
    column->addWidget(GantChB);
    column->addWidget(MilestoneChB);
  }
  GroupBox5 = new Ui::TGroupBox(RightsTabSheet, "GroupBox5");
  // The account's special colour (the name and caption the language files use).
  UseSpecColorCHB = check(GroupBox5, "UseSpecColorCHB", "Use &Spec Colour:");
  ColorPanel = new Ui::TPanel(GroupBox5, "ColorPanel");
  ColorPanel->setFrameShadow(QFrame::Sunken);
  ColorPanel->setFixedSize(40, 21);
  ColorPanel->setAutoFillBackground(true);
  // Lets eventFilter() treat a mouse release on the panel like a click on ColorBtn.
  ColorPanel->installEventFilter(this);
  ColorBtn = new Ui::TButton(GroupBox5, "ColorBtn");
  ColorBtn->setText(QStringLiteral("..."));
  ColorBtn->setFixedWidth(28);
  {
    auto* row = new QHBoxLayout(GroupBox5);
    row->addWidget(UseSpecColorCHB);
    row->addStretch(1);
    row->addWidget(ColorPanel);
    row->addWidget(ColorBtn);
  }
  {
    auto* right = new QVBoxLayout;
    right->addWidget(GroupBox3);
    right->addWidget(GroupBox4);
    right->addWidget(GroupBox5);
    right->addStretch(1);
    auto* row = new QHBoxLayout(RightsTabSheet);
    row->addWidget(ListView, 1);
    row->addLayout(right);
  }

  OkBtn = new Ui::TButton(this, "OkBtn");
  OkBtn->setText(QStringLiteral("OK"));
  OkBtn->setDefault(true);
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  auto* column = new QVBoxLayout(this);
  column->addWidget(PageControl1, 1);
  column->addLayout(buttons);

  // Connects a button to a member handler, run inside guarded(). The handler pointer is captured
  // by value because the connection outlives this constructor.
  const auto onClick = [this](QAbstractButton* b, void (TNewUserAddForm::*handler)()) {
    QObject::connect(b, &QAbstractButton::clicked, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
  };
  onClick(OkBtn, &TNewUserAddForm::OkBtnClick);
  onClick(BrBtn, &TNewUserAddForm::BrBtnClick);
  onClick(ColorBtn, &TNewUserAddForm::ColorPanelClick);
  // These fire on changes made by code too, so the handlers also run while FormShow() fills the
  // boxes.
  QObject::connect(UseSpecColorCHB, &QCheckBox::stateChanged, this, [this] { UseSpecColorCHBClick(); });
  QObject::connect(TodoChB, &QCheckBox::stateChanged, this, [this] { TodoChBClick(); });
  QObject::connect(TimesheetUserCHB, &QCheckBox::stateChanged, this, [this] { TimesheetUserCHBClick(); });
  // The global is read at the time of the call, so the picker form may be created after this one.
  // Without it the result is null and BrBtnClick() changes nothing.
  OnChooseOrgNode = []() -> Vexil::Sync::SyncObject* {
    return AddProjectToOrgStructForm ? AddProjectToOrgStructForm->chooseOrgNode() : nullptr;
  };
}

TNewUserAddForm::~TNewUserAddForm() {
  // Another instance may exist, so the global is cleared only if it refers to this one.
  if (NewUserAddForm == this) NewUserAddForm = nullptr;
}

bool TNewUserAddForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ColorPanel && event->type() == QEvent::MouseButtonRelease) {
    guarded([this] { ColorPanelClick(); });
    // The release is consumed here and does not reach the panel; other events go on to the base
    // class.
    return true;
  }
  return Ui::Form::eventFilter(watched, event);
}

void TNewUserAddForm::formShow() {
  // The controls are filled before the base class does its part of the show.
  FormShow();
  Ui::Form::formShow();
}

// The value is used directly as an array index, so it must lie from 0 to kRightCount - 1.
BoxState TNewUserAddForm::rightBox(Right right) const { return userBoxState(fRightBoxes[right]->checkState()); }

// Null means a new account and turns every box grey; otherwise the account's own settings are
// shown.
void TNewUserAddForm::loadRights(const Account* account) {
  RightBoxes boxes{};
  boxes.fill(BoxState::Grayed);
  if (account) boxes = rightBoxesOf(*account);
  for (int r = 0; r < kRightCount; ++r) fRightBoxes[r]->setCheckState(userQtState(boxes[r]));
}

void TNewUserAddForm::FormShow() {
  // The form is reused and may have been closed on another tab. The login page must also be in
  // front for the focus call at the end to reach NameEdit.
  PageControl1->setCurrentWidget(LoginTabSheet);
  Accounts* accounts = UserAccounts::accountDirectory();
  fLoading = true;
  // Loading needs both the account and the directory; if either is absent, the fields are cleared
  // instead.
  if (fAccount && accounts) {
    const UserValues v = userValuesOf(*fAccount, *accounts);
    loadRights(fAccount);
    // The user ID can be typed only when adding; the other branch unlocks it again for the next
    // new account.
    NameEdit->setReadOnly(true);
    // The stored password is a hash: the fields start empty and an empty
    // password leaves it as it is.
    PaswordEdit->clear();
    AgainEdit->clear();
    NameEdit->setText(QString::fromStdString(v.userId));
    RealNameEdit->setText(QString::fromStdString(v.fullName));
    MailEdit->setText(QString::fromStdString(v.email));
    // The id is what values() returns; StructEdit only shows the matching name, so the two are set
    // together.
    fOrgNodeId = v.orgNodeId;
    StructEdit->setText(QString::fromStdString(orgNodeName(*fAccount)));
    DisabledChB->setChecked(v.disabled);
    GantChB->setChecked(v.gantt);
    MilestoneChB->setChecked(v.milestone);
    UseSpecColorCHB->setChecked(v.specialColour);
    showColour(v.colour);
  } else {
    loadRights(nullptr);
    fOrgNodeId = 0;
    NameEdit->setReadOnly(false);
    for (Ui::TEdit* e : {PaswordEdit, AgainEdit, NameEdit, RealNameEdit, StructEdit, MailEdit}) e->clear();
    for (Ui::TCheckBox* c : {DisabledChB, GantChB, MilestoneChB, UseSpecColorCHB}) c->setChecked(false);
  }
  fLoading = false;
  // Called directly because stateChanged fires only on a real change. On a first show with the box
  // clear there is no signal, yet the panel and button still have to be hidden.
  UseSpecColorCHBClick();

  ListView->clear();
  if (accounts) {
    // Supplies the ticks for the group list: the memberships of an existing account, or the
    // defaults for a new one.
    const UserValues defaults = fAccount ? userValuesOf(*fAccount, *accounts) : newUserValues(*accounts);
    for (std::uint32_t i = 0; i < accounts->groupCount(); ++i) {
      AccountGroup* g = accounts->group(i);
      // Without the icon editor the index is -1 and the row gets no icon from it.
      const int image = IconsEdit ? IconsEdit->getGroupImageIndex(g, 0) : -1;
      const int row = ListView->addItem(QString::fromUtf8(g->name().c_str()), nullptr, image);
      // Rows stand for groups by id: the list may be older than the model
      // when OK writes it.
      ListView->setItemData(row, g->getId());
      if (IconsEdit) UserAccountsView::setRowIcon(*ListView, row, IconsEdit->DImList, nullptr, image);
      // Looked up with find() so that a group missing from the map simply shows unticked.
      const auto chosen = defaults.groups.find(g->getId());
      ListView->setItemChecked(row, chosen != defaults.groups.end() && chosen->second);
    }
    if (ListView->itemCount() > 0) ListView->setSelectedIndex(0);
  }

  const AccountExtraParamDescrList* layout = accounts ? accounts->extraParamDescrs() : nullptr;
  fDetails->build(layout);
  // The size depends on the layout just built, so this has to follow build().
  fDetailArea->resize(fDetails->layoutSize());
  // Values are loaded last, into the controls that build() has just made. An account without
  // custom details leaves them as built.
  if (fAccount && fAccount->customDetails()) fDetails->loadValues(fAccount->customDetails()->details());
  NameEdit->setFocus();
}

// Sets the number and the displayed colour together; values() reads the number, not the palette.
void TNewUserAddForm::showColour(std::uint32_t colour) {
  fColour = colour;
  QPalette palette = ColorPanel->palette();
  palette.setColor(QPalette::Window, Ui::toQColor(colour));
  ColorPanel->setPalette(palette);
}

void TNewUserAddForm::UseSpecColorCHBClick() {
  const bool on = UseSpecColorCHB->isChecked();
  ColorPanel->setVisible(on);
  ColorBtn->setVisible(on);
}

void TNewUserAddForm::ColorPanelClick() {
  // The groups' colours are offered as the dialog's custom colours.
  const Accounts* accounts = UserAccounts::accountDirectory();
  // Without an account directory the colour dialog opens with no custom colours. An empty result
  // below keeps the current colour.
  const std::vector<Ui::Color> custom = accounts ? UserAccounts::groupCustomColours(*accounts) : std::vector<Ui::Color>{};
  if (const std::optional<Ui::Color> chosen = Ui::prompts().chooseColor(fColour, custom)) showColour(*chosen);
}

void TNewUserAddForm::TodoChBClick() {
  if (TodoChB->checkState() == Qt::Checked && TimesheetUserCHB->checkState() == Qt::Checked)
    TimesheetUserCHB->setCheckState(Qt::Unchecked);
}

void TNewUserAddForm::TimesheetUserCHBClick() {
  if (TimesheetUserCHB->checkState() == Qt::Checked && TodoChB->checkState() == Qt::Checked)
    TodoChB->setCheckState(Qt::Unchecked);
}

void TNewUserAddForm::BrBtnClick() {
  if (!OnChooseOrgNode) return;
  // A null result leaves both the stored id and the shown name as they were.
  if (Vexil::Sync::SyncObject* node = OnChooseOrgNode()) {
    fOrgNodeId = node->getId();
    auto* org = dynamic_cast<OrgStructNode*>(node);
    StructEdit->setText(org ? QString::fromUtf8(org->getName().c_str()) : QString());
  }
}

// The modal result is set only after all checks pass; on every other path the dialog stays open
// with a chance to correct the input. Numeric details are tested first, then the account rules.
void TNewUserAddForm::OkBtnClick() {
  AppLogic::AppHost& host = AppLogic::AppHost::current();
  // Numeric details: empty means 0; anything else must be a number.
  if (const int bad = fDetails->normaliseNumericDetails(); bad >= 0) {
    // The test is >= 0 because index 0 is a valid position: the first detail can be the bad one.
    // The control at that index has to be a QLineEdit, as its text is quoted in the message.
    auto* edit = qobject_cast<QLineEdit*>(fDetails->control(bad));
    host.message(0, notANumberMessage(edit->text().toStdString()), AppLogic::BoxKind::Error, AppLogic::btOk);
    // The page is brought forward before the focus is set, since a field on a hidden tab cannot
    // take it.
    PageControl1->setCurrentWidget(DetailsTabSheet);
    edit->setFocus();
    return;
  }
  Accounts* accounts = UserAccounts::accountDirectory();
  if (!accounts) return;
  // The second argument is true when adding, so the check can tell a new account from an existing
  // one.
  const OkCheck check = checkUserOk(values(), fAccount == nullptr, *accounts);
  if (check == OkCheck::Ok) {
    setModalResult(Ui::ModalResult::Ok);
    return;
  }
  const int number = messageOf(check);
  // Both password fields are emptied, so the two entries are typed afresh. The current tab stays
  // in front.
  if (check == OkCheck::PasswordMismatch) {
    host.message(number, Texts::msg(number), AppLogic::BoxKind::Error, AppLogic::btOk);
    PaswordEdit->clear();
    AgainEdit->clear();
    return;
  }
  host.message(number, Texts::msg(number), AppLogic::BoxKind::Information, AppLogic::btOk);
  // Every other refusal leads back to the user ID on the login page.
  PageControl1->setCurrentWidget(LoginTabSheet);
  NameEdit->setFocus();
}

// Takes a snapshot of the controls and changes nothing. The colour is filled in even when the
// special colour box is clear, so specialColour has to be read with it.
UserValues TNewUserAddForm::values() const {
  UserValues v;
  v.userId = NameEdit->text().toStdString();
  v.password = PaswordEdit->text().toStdString();
  v.again = AgainEdit->text().toStdString();
  v.fullName = RealNameEdit->text().toStdString();
  v.email = MailEdit->text().toStdString();
  v.orgNodeId = fOrgNodeId;
  v.disabled = DisabledChB->isChecked();
  v.gantt = GantChB->isChecked();
  v.milestone = MilestoneChB->isChecked();
  v.specialColour = UseSpecColorCHB->isChecked();
  v.colour = fColour;
  for (int r = 0; r < kRightCount; ++r) v.rights[r] = rightBox(static_cast<Right>(r));
  // Each row is written, ticked or not, under the group id stored by FormShow(). With groups 4, 7
  // and 9 and only 7 ticked, the map holds 4 false, 7 true, 9 false, so a removed membership is
  // visible to the caller.
  for (int row = 0; row < ListView->itemCount(); ++row)
    v.groups[static_cast<std::uint32_t>(ListView->itemData(row))] = ListView->itemChecked(row);
  return v;
}

// Does nothing when the account has no custom details object. The values come from the controls
// built at the last show, after OkBtnClick() has normalised the numeric ones.
void TNewUserAddForm::writeDetails(Account& account) const {
  if (AccountParams* params = account.customDetails()) fDetails->storeValues(params->details());
}
