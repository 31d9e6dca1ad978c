/*
 * Builds and runs the modal dialog in which a node's name, description and person in charge are
 * typed. execute() copies the caller's texts into the edits, shows the dialog and copies them back
 * only after OK. For a name-only edit a blank panel is laid over the other fields. Its place is
 * worked out from the laid-out widgets, so coverDetails() runs again when the dialog is shown or
 * resized.
 */
#include "OrgStructAddForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

QPointer<TOrgStructAddForm> OrgStructAddForm;

namespace {

Ui::TButton* button(QWidget* parent, std::string_view name, const char* caption) {
  auto* b = new Ui::TButton(parent, name);
  b->setText(QString::fromUtf8(caption));
  b->setMinimumWidth(75);
  return b;
}

}  // namespace

TOrgStructAddForm::TOrgStructAddForm(QWidget* parent) : Ui::Form("OrgStructAddForm", "TOrgStructAddForm", parent) {
  setWindowTitle(QStringLiteral("Structure"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(8);
  Label1 = new Ui::TLabel(this, "Label1");
  Label1->setText(QStringLiteral("&Structure Name:"));
  Edit1 = new Ui::TEdit(this, "Edit1");
  Label1->setBuddy(Edit1);
  Label2 = new Ui::TLabel(this, "Label2");
  Label2->setText(QStringLiteral("&Description:"));
  Edit2 = new Ui::TEdit(this, "Edit2");
  Label2->setBuddy(Edit2);
  fields->addWidget(Label1, 0, 0);
  fields->addWidget(Edit1, 0, 1);
  fields->addWidget(Label2, 1, 0);
  fields->addWidget(Edit2, 1, 1);

  GroupBox1 = new Ui::TGroupBox(this, "GroupBox1");
  GroupBox1->setTitle(QStringLiteral("In Charge"));
  auto* charge = new QGridLayout(GroupBox1);
  charge->setHorizontalSpacing(8);
  // The order of the entries is the row order in the group: Edit5 (name) comes first, so the
  // numbers in the member names do not follow the screen.
  const struct {
    Ui::TLabel** label;
    const char* labelName;
    const char* caption;
    Ui::TEdit** edit;
    const char* editName;
  } rows[] = {{&Label5, "Label5", "&Name:", &Edit5, "Edit5"},
              {&Label3, "Label3", "&Phone:", &Edit3, "Edit3"},
              {&Label4, "Label4", "&e-mail:", &Edit4, "Edit4"}};
  int row = 0;
  for (const auto& r : rows) {
    *r.label = new Ui::TLabel(GroupBox1, r.labelName);
    (*r.label)->setText(QString::fromUtf8(r.caption));
    *r.edit = new Ui::TEdit(GroupBox1, r.editName);
    (*r.label)->setBuddy(*r.edit);
    charge->addWidget(*r.label, row, 0);
    charge->addWidget(*r.edit, row, 1);
    ++row;
  }

  OkBtn = button(this, "OkBtn", "OK");
  OkBtn->setDefault(true);
  OkBtn->setModalResult(Ui::ModalResult::Ok);
  setButtonResult(OkBtn, Ui::ModalResult::Ok);
  CancelBtn = button(this, "CancelBtn", "Cancel");
  CancelBtn->setCancel(true);
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  setButtonResult(CancelBtn, Ui::ModalResult::Cancel);
  HelpBtn = button(this, "HelpBtn", "Help");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 10);
  column->addLayout(fields);
  column->addWidget(GroupBox1);
  column->addStretch(1);
  column->addLayout(buttons);

  // Lies over the description and the group: a blank, borderless panel.
  BlokPanel = new Ui::TPanel(this, "BlokPanel");
  // The panel belongs to no layout; coverDetails() gives it its geometry.
  BlokPanel->setFrameShape(QFrame::NoFrame);
  BlokPanel->setAutoFillBackground(true);
  BlokPanel->hide();
  setTabOrder(Edit1, Edit2);
  setTabOrder(Edit2, Edit5);
  setTabOrder(Edit5, Edit3);
  setTabOrder(Edit3, Edit4);
  setTabOrder(Edit4, OkBtn);
  setTabOrder(OkBtn, CancelBtn);
  setTabOrder(CancelBtn, HelpBtn);
  // Set after the widgets exist, because a resize reaches coverDetails(), which uses Edit2,
  // GroupBox1 and BlokPanel.
  setFixedSize(335, 215);
}

TOrgStructAddForm::~TOrgStructAddForm() {
  // If another instance is the registered one, the global stays as it is.
  if (OrgStructAddForm == this) OrgStructAddForm = nullptr;
}

bool TOrgStructAddForm::execute(OrgStructWindow::NodeFields& f, bool nameOnly) {
  Edit1->setText(QString::fromStdString(f.name));
  Edit2->setText(QString::fromStdString(f.description));
  Edit3->setText(QString::fromStdString(f.phone));
  Edit4->setText(QString::fromStdString(f.email));
  Edit5->setText(QString::fromStdString(f.inChargeName));
  BlokPanel->setVisible(nameOnly);
  coverDetails();
  // A result other than OK leaves f untouched.
  if (showModal() != Ui::ModalResult::Ok) return false;
  // With nameOnly the covered edits are read back too; they still hold the texts loaded above.
  f.name = Edit1->text().toStdString();
  f.description = Edit2->text().toStdString();
  f.phone = Edit3->text().toStdString();
  f.email = Edit4->text().toStdString();
  f.inChargeName = Edit5->text().toStdString();
  return true;
}

// Fits BlokPanel over the details and switches the covered fields off or on with it. isVisible()
// is also false while the dialog itself is hidden, so the call made before showModal() cannot
// disable them; the one in formShow() comes later.
void TOrgStructAddForm::coverDetails() {
  // From the description's row down to the group's bottom edge.
  const QRect top = Edit2->geometry().united(Label2->geometry());
  const QRect group = GroupBox1->geometry();
  // With a description row starting at y 40 and a group ending at y 170, the panel spans y 38 to
  // 172 over the full width.
  BlokPanel->setGeometry(QRect(QPoint(0, top.top() - 2), QPoint(width(), group.bottom() + 2)));
  BlokPanel->raise();
  // Covered fields take no focus.
  for (QWidget* w : {static_cast<QWidget*>(Edit2), static_cast<QWidget*>(GroupBox1)})
    w->setEnabled(!BlokPanel->isVisible());
}

void TOrgStructAddForm::resizeEvent(QResizeEvent* event) {
  Ui::Form::resizeEvent(event);
  coverDetails();
}

void TOrgStructAddForm::formShow() {
  // Centres on the screen area left free by task bars: for 1920 x 1040 at the origin the centre is
  // (959, 519), the dialog's own is (167, 107), so it moves to (792, 412).
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  Ui::Form::formShow();
  coverDetails();
  Edit1->setFocus();
}
