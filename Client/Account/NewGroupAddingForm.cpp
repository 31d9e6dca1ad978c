#include "NewGroupAddingForm.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DbAccounts.h"
#include "GuardedCall.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/QtConvert.h"
#include "Ui/TextControls.h"

QPointer<TNewGroupAddingForm> NewGroupAddingForm;

using namespace UserAccounts;
using ClientProgram::guarded;

namespace {

// Counterpart of qtState(). The two must stay inverses, or a right would change just by opening
// the dialog and pressing OK.
BoxState boxState(Qt::CheckState s) {
  if (s == Qt::Checked) return BoxState::Checked;
  if (s == Qt::PartiallyChecked) return BoxState::Grayed;
  return BoxState::Unchecked;
}

Qt::CheckState qtState(BoxState s) {
  if (s == BoxState::Checked) return Qt::Checked;
  if (s == BoxState::Grayed) return Qt::PartiallyChecked;
  return Qt::Unchecked;
}

}  // namespace

TNewGroupAddingForm::TNewGroupAddingForm(QWidget* parent)
    : Ui::Form("NewGroupAddingForm", "TNewGroupAddingForm", parent) {
  setWindowTitle(QStringLiteral("Group Params"));
  const auto label = [this](const char* name, const char* text, QWidget* buddy) {
    auto* l = new Ui::TLabel(this, name);
    l->setText(QString::fromUtf8(text));
    l->setBuddy(buddy);
    return l;
  };
  const auto check = [](QWidget* owner, const char* name, const char* text) {
    auto* c = new Ui::TCheckBox(owner, name);
    c->setText(QString::fromUtf8(text));
    return c;
  };
  GroupEdit = new Ui::TEdit(this, "GroupEdit");
  GroupEdit->setMinimumWidth(220);
  DeskrEdit = new Ui::TEdit(this, "DeskrEdit");
  GroupBox1 = new Ui::TGroupBox(this, "GroupBox1");
  GroupBox1->setTitle(QStringLiteral("Group   Rights "));
  AccauntChB = check(GroupBox1, "AccauntChB", "Is Account &Administrator.");
  ProjectChB = check(GroupBox1, "ProjectChB", "Can &Manager Projects.");
  ctlCanCreateProject = check(GroupBox1, "ctlCanCreateProject", "Can Create &Projects.");
  // These two stand over the box but belong to the dialog: they stay
  // usable when the rights box is disabled.
  TodoChB = check(this, "TodoChB", "Todo &List User.");
  TimeSheetChB = check(this, "TimeSheetChB", "&Timesheet User.");
  CanLogInChB = check(GroupBox1, "CanLogInChB", "Can Log &In.");
  CanViewDocsCB = check(GroupBox1, "CanViewDocsCB", "Can View &Documents.");
  CanViewProjDetailsCB = check(GroupBox1, "CanViewProjDetailsCB", "Can View &Project Details.");
  CanViewAccDetailsCB = check(GroupBox1, "CanViewAccDetailsCB", "Can View Account &Details.");
  // isChecked() is also true for a half-checked box, so these three are read and written through
  // their check state.
  for (Ui::TCheckBox* c : {CanViewDocsCB, CanViewProjDetailsCB, CanViewAccDetailsCB}) c->setTristate(true);
  {
    auto* column = new QVBoxLayout(GroupBox1);
    column->setSpacing(2);
    for (Ui::TCheckBox* c : {AccauntChB, ProjectChB, ctlCanCreateProject}) column->addWidget(c);
    // Room for the two boxes that stand over the group box.
    column->addSpacing(2 * TodoChB->sizeHint().height() + 4);
    for (Ui::TCheckBox* c : {CanLogInChB, CanViewDocsCB, CanViewProjDetailsCB, CanViewAccDetailsCB})
      column->addWidget(c);
  }
  ColorPanel = new Ui::TPanel(this, "ColorPanel");
  ColorPanel->setFrameShape(QFrame::Panel);
  ColorPanel->setFrameShadow(QFrame::Sunken);
  ColorPanel->setFixedSize(60, 21);
  ColorPanel->setAutoFillBackground(true);
  // Clicks on the panel are picked up in eventFilter(), which makes it act like the button beside
  // it.
  ColorPanel->installEventFilter(this);
  Button1 = new Ui::TButton(this, "Button1");
  Button1->setText(QStringLiteral("..."));
  Button1->setFixedWidth(28);
  OkBtn = new Ui::TButton(this, "OkBtn");
  OkBtn->setText(QStringLiteral("OK"));
  OkBtn->setDefault(true);
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);

  auto* grid = new QGridLayout;
  grid->addWidget(label("Label1", "&Group Name:", GroupEdit), 0, 0);
  grid->addWidget(GroupEdit, 0, 1);
  grid->addWidget(label("Label2", "&Description:", DeskrEdit), 1, 0);
  grid->addWidget(DeskrEdit, 1, 1);
  auto* colourRow = new QHBoxLayout;
  colourRow->addWidget(ColorPanel);
  colourRow->addWidget(Button1);
  colourRow->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  auto* column = new QVBoxLayout(this);
  column->addLayout(grid);
  column->addWidget(GroupBox1);
  column->addLayout(colourRow);
  column->addLayout(buttons);
  // Holds the window at its size hint. The two boxes placed by hand in formShow() rely on this, as
  // nothing moves them when the layout changes later.
  column->setSizeConstraint(QLayout::SetFixedSize);

  QObject::connect(OkBtn, &QPushButton::clicked, this, [this] { guarded([this] { OkBtnClick(); }); });
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
  // stateChanged also fires when code sets a box, so these two handlers run while FormShow() loads
  // values.
  QObject::connect(TodoChB, &QCheckBox::stateChanged, this, [this] { TodoChBClick(); });
  QObject::connect(TimeSheetChB, &QCheckBox::stateChanged, this, [this] { TimeSheetChBClick(); });
}

TNewGroupAddingForm::~TNewGroupAddingForm() {
  // Only the registered instance clears the global; destroying another form leaves it alone.
  if (NewGroupAddingForm == this) NewGroupAddingForm = nullptr;
}

void TNewGroupAddingForm::formShow() {
  FormShow();
  Ui::Form::formShow();
  // The two boxes over the rights box follow its third row.
  const QPoint at = GroupBox1->mapTo(this, ctlCanCreateProject->geometry().bottomLeft());
  // No layout manages these two, so size and position are set by hand. With a box height of 20 the
  // constructor reserved 44 pixels: counted from at.y(), the first box spans 2 to 22 and the
  // second 24 to 44.
  TodoChB->resize(TodoChB->sizeHint());
  TimeSheetChB->resize(TimeSheetChB->sizeHint());
  TodoChB->move(at.x(), at.y() + 2);
  TimeSheetChB->move(at.x(), at.y() + 4 + TodoChB->sizeHint().height());
  // They overlap their sibling GroupBox1, so they must be on top to be seen and clicked.
  TodoChB->raise();
  TimeSheetChB->raise();
}

bool TNewGroupAddingForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ColorPanel && event->type() == QEvent::MouseButtonRelease) {
    guarded([this] { ColorPanelClick(); });
    return true;
  }
  return Ui::Form::eventFilter(watched, event);
}

// Description and colour stay editable either way. Call this before showing the form: FormShow()
// gives the name field the focus only if it is enabled.
void TNewGroupAddingForm::setEditable(bool on) {
  GroupEdit->setEnabled(on);
  GroupBox1->setEnabled(on);
}

void TNewGroupAddingForm::FormShow() {
  const GroupValues v = fGroup ? groupValuesOf(*fGroup) : GroupValues{};
  DeskrEdit->setText(QString::fromStdString(v.description));
  GroupEdit->setText(QString::fromStdString(v.name));
  // The form is reused, so this is set both ways: locked for an existing group, open for a new
  // one.
  GroupEdit->setReadOnly(fGroup != nullptr);
  AccauntChB->setChecked(v.systemAdministrator);
  ProjectChB->setChecked(v.manageProjects);
  ctlCanCreateProject->setChecked(v.createProjects);
  if (fGroup) {
    TodoChB->setChecked(v.todoListUser);
    TimeSheetChB->setChecked(v.timesheetUser);
  } else {
    TimeSheetChB->setChecked(false);
    TodoChB->setChecked(true);
  }
  CanLogInChB->setChecked(v.canLogIn);
  CanViewDocsCB->setCheckState(qtState(v.viewDocuments));
  CanViewProjDetailsCB->setCheckState(qtState(v.viewProjectDetails));
  CanViewAccDetailsCB->setCheckState(qtState(v.viewAccountDetails));
  showColour(v.colour);
  if (GroupEdit->isEnabled()) GroupEdit->setFocus();
}

void TNewGroupAddingForm::OkBtnClick() { setModalResult(Ui::ModalResult::Ok); }

void TNewGroupAddingForm::TodoChBClick() { TimeSheetChB->setChecked(!TodoChB->isChecked()); }

void TNewGroupAddingForm::TimeSheetChBClick() { TodoChB->setChecked(!TimeSheetChB->isChecked()); }

void TNewGroupAddingForm::Button1Click() {
  if (const std::optional<Ui::Color> chosen = Ui::prompts().chooseColor(fColour)) showColour(*chosen);
}

// Later changes of fColour go through here, which keeps the value and the panel in step.
void TNewGroupAddingForm::showColour(std::uint32_t colour) {
  fColour = colour;
  QPalette palette = ColorPanel->palette();
  palette.setColor(QPalette::Window, Ui::toQColor(colour));
  ColorPanel->setPalette(palette);
}

// The colour comes from fColour rather than the palette, so a colour that was not changed comes
// back as exactly the number loaded.
GroupValues TNewGroupAddingForm::values() const {
  GroupValues v;
  v.name = GroupEdit->text().toStdString();
  v.description = DeskrEdit->text().toStdString();
  v.systemAdministrator = AccauntChB->isChecked();
  v.manageProjects = ProjectChB->isChecked();
  v.createProjects = ctlCanCreateProject->isChecked();
  v.todoListUser = TodoChB->isChecked();
  v.timesheetUser = TimeSheetChB->isChecked();
  v.canLogIn = CanLogInChB->isChecked();
  v.viewDocuments = boxState(CanViewDocsCB->checkState());
  v.viewProjectDetails = boxState(CanViewProjDetailsCB->checkState());
  v.viewAccountDetails = boxState(CanViewAccDetailsCB->checkState());
  v.colour = fColour;
  return v;
}
