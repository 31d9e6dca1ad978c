/*
 * Builds the modal dialog that collects an effort, notes and an EDC and ends with an Ok or Cancel
 * result. The constructor creates the controls, lays them out and wires the two buttons. The form
 * neither checks nor stores the input, so the caller reads the public controls once the dialog has
 * closed.
 */
#include "AssignMeForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/TextControls.h"

QPointer<TAssignMeForm> AssignMeForm;

TAssignMeForm::TAssignMeForm(QWidget* parent) : Ui::Form("AssignMeForm", "TAssignMeForm", parent) {
  setWindowTitle(QStringLiteral("Assign Me..."));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  // The inputs are created before the labels, which take them as buddies, and before the buttons;
  // Qt's default tab order follows this order of creation.
  EfortEdit = new Ui::TEdit(this, "EfortEdit");
  TodoMemo = new Ui::TMemo(this, "TodoMemo");
  TodoMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  TodoMemo->setFixedHeight(70);
  EDCPicker = new Ui::TDateTimePicker(this, "EDCPicker");
  auto label = [this](const char* name, const char* text, QWidget* buddy) {
    auto* l = new Ui::TLabel(this, name);
    l->setText(QString::fromUtf8(text));
    l->setBuddy(buddy);
    return l;
  };
  Label1 = label("Label1", "&Effort:", EfortEdit);
  Label2 = label("Label2", "&Notes:", TodoMemo);
  Label3 = label("Label3", "&EDC:", EDCPicker);
  OKButton = new Ui::TButton(this, "OKButton");
  OKButton->setText(QStringLiteral("OK"));
  OKButton->setDefault(true);
  OKButton->setModalResult(Ui::ModalResult::Ok);
  SelectDatabaseCancelButton = new Ui::TButton(this, "SelectDatabaseCancelButton");
  SelectDatabaseCancelButton->setText(QStringLiteral("Cancel"));
  SelectDatabaseCancelButton->setCancel(true);
  SelectDatabaseCancelButton->setModalResult(Ui::ModalResult::Cancel);

  auto* fields = new QGridLayout;
  fields->addWidget(Label1, 0, 0);
  fields->addWidget(EfortEdit, 0, 1);
  fields->addWidget(Label2, 1, 0, Qt::AlignTop);
  fields->addWidget(TodoMemo, 1, 1);
  fields->addWidget(Label3, 2, 0);
  fields->addWidget(EDCPicker, 2, 1, Qt::AlignLeft);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(SelectDatabaseCancelButton);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(fields);
  outer->addStretch(1);
  outer->addLayout(buttons);
  // Takes the larger value per dimension: a layout that needs 280 by 230 gives a minimum of 320 by
  // 230.
  setMinimumSize(outer->minimumSize().expandedTo(QSize(320, 200)));
  resize(minimumSize());

  connect(OKButton, &QPushButton::clicked, this, [this] { setModalResult(Ui::ModalResult::Ok); });
  connect(SelectDatabaseCancelButton, &QPushButton::clicked, this,
          [this] { setModalResult(Ui::ModalResult::Cancel); });
}

TAssignMeForm::~TAssignMeForm() {
  // Destroying a second instance must not clear the pointer to the one in use.
  if (AssignMeForm == this) AssignMeForm = nullptr;
}
