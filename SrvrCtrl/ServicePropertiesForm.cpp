/*
 * Lets the user edit a service's port and whether it accepts connections. preset() fills the
 * controls without counting as an edit, formShow() starts each showing with a cleared change flag,
 * and later typing or clicking sets it. OK closes the dialog only when the port passes the check.
 */
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "KeyFilters.h"
#include "MainWindowRules.h"
#include "MonitorMessages.h"
#include "Ui/ButtonControls.h"
#include "Ui/Components.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"
#include "Ui/UpDown.h"

namespace Monitor {

TServicePropertiesForm::TServicePropertiesForm(QWidget* parent)
    : Ui::Form("ServicePropertiesForm", "TServicePropertiesForm", parent) {
  setWindowTitle(QStringLiteral("Properties"));
  GroupBox1 = new Ui::TGroupBox(this, "GroupBox1");
  GroupBox1->setTitle(QStringLiteral("Connections to services"));
  CheckBox1 = new Ui::TCheckBox(GroupBox1, "CheckBox1");
  CheckBox1->setText(QStringLiteral("Accept connection on port:"));
  Edit1 = new Ui::TEdit(GroupBox1, "Edit1");
  Edit1->setFixedWidth(80);
  new DigitKeyFilter(Edit1, true);
  UpDown1 = new Ui::TUpDown(GroupBox1, "UpDown1");
  UpDown1->setAssociate(Edit1);
  OkBtn = new Ui::TButton(this, "OkBtn");
  OkBtn->setText(QStringLiteral("OK"));
  OkBtn->setDefault(true);
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("Cancel"));
  Button2->setModalResult(Ui::ModalResult::Cancel);
  Button2->setCancel(true);

  auto* row = new QHBoxLayout(GroupBox1);
  row->addWidget(CheckBox1);
  row->addWidget(Edit1);
  row->addWidget(UpDown1);
  row->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(Button2);
  auto* column = new QVBoxLayout(this);
  column->addWidget(GroupBox1);
  column->addLayout(buttons);
  column->setSizeConstraint(QLayout::SetFixedSize);

  // textChanged also fires for setText(), so fPresetting keeps the values filled in by preset()
  // from counting as the user's change.
  QObject::connect(Edit1, &QLineEdit::textChanged, this, [this] {
    if (!fPresetting) fChanged = true;
  });
  // clicked comes from the user only, not from setChecked(), so no such guard is needed here.
  QObject::connect(CheckBox1, &QCheckBox::clicked, this, [this] { fChanged = true; });
  QObject::connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
}

void TServicePropertiesForm::preset(const std::string& port, bool listen) {
  fPresetting = true;
  Edit1->setText(QString::fromStdString(port));
  CheckBox1->setChecked(listen);
  fPresetting = false;
}

bool TServicePropertiesForm::listen() const { return CheckBox1->isChecked(); }

void TServicePropertiesForm::formShow() {
  fChanged = false;
  Ui::Form::formShow();
}

// OkBtn has no modal result of its own, because a bad port must keep the dialog open: the user
// gets the message and the focus returns to the port field. Only a good port sets Ok.
void TServicePropertiesForm::OkBtnClick() {
  if (checkPort(Edit1->text().toStdString(), fPort) != PortCheck::Good) {
    Ui::prompts().message(getMessage(msgPortOutOfRange), Ui::MessageKind::Warning, Ui::mbOK);
    Edit1->setFocus();
    return;
  }
  setModalResult(Ui::ModalResult::Ok);
}

}  // namespace Monitor
