/*
 * Edits caption, width and formula of a calculated report column. The formula is built by typing,
 * with the operator buttons, or by adding an identifier from the list, and each of these ends in
 * FormulaEdit, whose change signal switches OK on and off. The caller fills the identifier list
 * through addIdentifier, and fEditedItem decides whether FormShow loads an existing column or
 * starts a new one. OKBtnClick tests width and formula before it lets the dialog close.
 */
#include "CreateFormulaForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

#include "DesignDialogRules.h"
#include "GuardedCall.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/StatusBar.h"
#include "Ui/TextControls.h"
#include "Ui/UpDown.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

QPointer<TCreateFormulaForm> CreateFormulaForm;

namespace {
Ui::TButton* smallButton(QWidget* parent, std::string_view name, const char* text) {
  auto* b = new Ui::TButton(parent, name);
  b->setText(QString::fromUtf8(text));
  b->setFixedWidth(28);
  // In a Qt dialog an auto-default button takes Enter while it has the focus; without this line
  // Enter could add an operator instead of reaching OK.
  b->setAutoDefault(false);
  return b;
}
}  // namespace

TCreateFormulaForm::TCreateFormulaForm(QWidget* parent)
    : Ui::Form("CreateFormulaForm", "TCreateFormulaForm", parent) {
  setWindowTitle(QStringLiteral("Customize Report Column"));
  resize(520, 240);
  auto* layout = new QVBoxLayout(this);
  auto* splitter = new QSplitter(this);
  splitter->setObjectName(QStringLiteral("Splitter1"));
  auto* left = new QWidget(splitter);
  auto* form = new QFormLayout(left);
  CaptionEdit = new Ui::TEdit(left, "CaptionEdit");
  form->addRow(QStringLiteral("&Caption :"), CaptionEdit);
  WidhtEdit = new Ui::TEdit(left, "WidhtEdit");
  UpDown1 = new Ui::TUpDown(left, "UpDown1");
  UpDown1->setRange(0, 100);
  UpDown1->setAssociate(WidhtEdit);
  auto* widthRow = new QHBoxLayout();
  widthRow->setSpacing(0);
  widthRow->addWidget(WidhtEdit);
  widthRow->addWidget(UpDown1);
  widthRow->addStretch(1);
  WidhtEdit->setFixedWidth(60);
  form->addRow(QStringLiteral("&Width:"), widthRow);
  auto* formulaRow = new QHBoxLayout();
  FormulaEdit = new Ui::TEdit(left, "FormulaEdit");
  AddBtn = smallButton(left, "AddBtn", "<");
  AddBtn->setToolTip(QStringLiteral("Add the selected identifier"));
  formulaRow->addWidget(FormulaEdit, 1);
  formulaRow->addWidget(AddBtn);
  form->addRow(QStringLiteral("&Formula:"), formulaRow);
  auto* operators = new QHBoxLayout();
  BitBtn1 = smallButton(left, "BitBtn1", "+");
  BitBtn2 = smallButton(left, "BitBtn2", "-");
  BitBtn3 = smallButton(left, "BitBtn3", "*");
  BitBtn4 = smallButton(left, "BitBtn4", "/");
  BitBtn5 = smallButton(left, "BitBtn5", "\u2190");
  BitBtn5->setToolTip(QStringLiteral("Delete the last operator or operand"));
  for (auto* b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5}) operators->addWidget(b);
  operators->addStretch(1);
  form->addRow(QString(), operators);
  ColLV = new Ui::TListView(splitter, "ColLV");
  ColLV->setViewStyle(Ui::TListView::Report);
  ColLV->addColumn(QStringLiteral("Column"), 100);
  ColLV->addColumn(QStringLiteral("Identifier"), 100);
  splitter->addWidget(left);
  splitter->addWidget(ColLV);
  layout->addWidget(splitter, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  OKBtn = new Ui::TButton(this, "OKBtn");
  OKBtn->setText(QStringLiteral("OK"));
  // OK gets no modal result here, unlike Cancel. OKBtnClick sets it once the checks have passed,
  // so a bad entry keeps the dialog open.
  OKBtn->setDefault(true);
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  StatusBar1 = new Ui::TStatusBar(this, "StatusBar1");
  layout->addWidget(StatusBar1);

  using ClientProgram::guarded;
  const std::pair<Ui::TButton*, char> ops[] = {{BitBtn1, '+'}, {BitBtn2, '-'}, {BitBtn3, '*'}, {BitBtn4, '/'}};
  // op is captured by value, so each button keeps its own sign after the loop has ended.
  for (auto [button, op] : ops)
    QObject::connect(button, &QPushButton::clicked, this, [this, op = op] { guarded([&] { appendOperator(op); }); });
  QObject::connect(BitBtn5, &QPushButton::clicked, this, [this] { guarded([this] { BitBtn5Click(); }); });
  QObject::connect(AddBtn, &QPushButton::clicked, this, [this] { guarded([this] { AddBtnClick(); }); });
  ColLV->OnDblClick = [this](int) { guarded([this] { AddBtnClick(); }); };
  QObject::connect(OKBtn, &QPushButton::clicked, this, [this] { guarded([this] { OKBtnClick(); }); });
  // textChanged also fires when the code calls setText, so the operator and identifier buttons
  // update OK just as typing does.
  QObject::connect(FormulaEdit, &QLineEdit::textChanged, this, [this] { FormulaEditChange(); });
}

void TCreateFormulaForm::clearIdentifiers() { ColLV->clear(); }

void TCreateFormulaForm::addIdentifier(const ReportDesignDialogs::ColAtr& column) {
  const int row = ColLV->addItem(QString::fromStdString(column.caption));
  // Column 1 is where AddBtnClick reads the text it appends to the formula.
  ColLV->setSubItem(row, 1, QString::fromStdString(column.identifier));
}

void TCreateFormulaForm::FormShow() {
  // A null fEditedItem means a new column with width 64. For an existing one the formula comes
  // from fStoredFormula and not from the item; FormClose clears that string, so it has to be set
  // again before each edit.
  if (fEditedItem) {
    UpDown1->setPosition(fEditedItem->width);
    // Written after the UpDown, whose range ends at 100, so that a column of width 128 still shows
    // 128.
    WidhtEdit->setText(QString::number(fEditedItem->width));
    FormulaEdit->setText(QString::fromStdString(displayFormula(fNames, fStoredFormula)));
    CaptionEdit->setText(QString::fromStdString(fEditedItem->caption));
  } else {
    UpDown1->setPosition(64);
    WidhtEdit->setText(QStringLiteral("64"));
    FormulaEdit->clear();
    CaptionEdit->setText(QStringLiteral("Column"));
  }
  // Needed as well as the signal: clearing an edit that is already empty changes no text, so OK
  // would keep its old state.
  FormulaEditChange();
  CaptionEdit->setFocus();
}

void TCreateFormulaForm::formClose(Ui::CloseAction& action) {
  FormClose();
  Ui::Form::formClose(action);
}

void TCreateFormulaForm::FormClose() { fStoredFormula.clear(); }

void TCreateFormulaForm::appendOperator(char op) {
  FormulaEdit->setText(FormulaEdit->text() + QChar::fromLatin1(op));
  FormulaEdit->setFocus();
  // Leaves the cursor at the end with nothing selected, so the next key continues the formula and
  // doesn't overwrite it.
  FormulaEdit->end(false);
}

void TCreateFormulaForm::AddBtnClick() {
  const int row = ColLV->selectedIndex();
  if (row < 0) return;
  // The identifier goes to the end of the formula, wherever the cursor stands.
  FormulaEdit->setText(FormulaEdit->text() + ColLV->subItem(row, 1));
  FormulaEdit->setFocus();
  FormulaEdit->end(false);
}

void TCreateFormulaForm::BitBtn5Click() {
  const std::string text = FormulaEdit->text().toStdString();
  if (text.empty()) return;
  // The early return above makes back() valid. For "Hours+" this is true and the focus stays where
  // it is; for "Hours" the edit takes the focus.
  const bool operatorLast = std::string_view("+-*/").find(text.back()) != std::string_view::npos;
  FormulaEdit->setText(QString::fromStdString(ReportDesignDialogs::deleteLastToken(text)));
  if (!operatorLast) {
    FormulaEdit->setFocus();
    FormulaEdit->end(false);
  }
}

void TCreateFormulaForm::OKBtnClick() {
  // An empty formula would make a column that vanishes at the next load.
  if (FormulaEdit->text().trimmed().isEmpty()) return;
  // A width that is no number is refused here, where it was typed: the
  // dialog stays open on it with the rest of what was typed.
  try {
    // Called only for its exception; the number itself is not used.
    ReportDesignDialogs::columnWidthOf(WidhtEdit->text().toStdString());
  } catch (const Vexil::Exceptions::UserException&) {
    WidhtEdit->setFocus();
    WidhtEdit->selectAll();
    // Passed on to the guarded call around the click, which also skips the setModalResult below.
    throw;
  }
  bool usesTimesheet = false, needsFormat = false;
  // The converted formula is dropped. The call is there so that a formula that can't be converted
  // throws while the dialog is still open.
  storeFormula(fNames, FormulaEdit->text().toStdString(), usesTimesheet, needsFormat);
  setModalResult(Ui::ModalResult::Ok);
}

// A formula of blanks counts as empty, by the same test that OKBtnClick makes.
void TCreateFormulaForm::FormulaEditChange() { OKBtn->setEnabled(!FormulaEdit->text().trimmed().isEmpty()); }
