/*
 * Loads one custom detail into a modal dialog, lets the user change it and writes it back on OK.
 * The caller sets fDescr and fEditing before showing; formShow then centres the window and
 * FormShow fills the boxes from the detail. Choosing a type runs TypeCBChange, which adapts the
 * width, height and choice boxes to that type. OKBtnClick checks the width, asks for confirmation
 * where a type change needs it, hands the texts to DetailItem::writeDetail and closes the dialog
 * last. The form changes nothing in fDescr before that, so Cancel has nothing to undo.
 */
#include "UserDetailEditForm.h"

#include <QScreen>
#include <stdexcept>

#include "CustomDetails.h"
#include "DetailItemRules.h"
#include "DetailLayoutEdits.h"
#include "DetailPictures.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "Ui/ButtonControls.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"
#include "Ui/UpDown.h"

QPointer<TUserDetailEditForm> UserDetailEditForm;

namespace {

constexpr int kRowTop = 8;
constexpr int kRowStep = 26;
constexpr int kLabelLeft = 8;
constexpr int kFieldLeft = 100;

// The 3 extra pixels bring the 16-pixel caption to about the middle of its 21-pixel field. The
// width, 100 - 8 - 4 = 88, leaves a 4-pixel gap before the field.
Ui::TLabel* rowLabel(QWidget* parent, std::string_view name, const char* text, int row) {
  auto* l = new Ui::TLabel(parent, name);
  l->setText(QString::fromUtf8(text));
  l->setGeometry(kLabelLeft, kRowTop + row * kRowStep + 3, kFieldLeft - kLabelLeft - 4, 16);
  return l;
}

// A number box with its arrow buttons on a row.
Ui::TEdit* numberBox(QWidget* parent, std::string_view name, std::string_view upDownName, int row,
                     Ui::TUpDown*& upDown) {
  auto* edit = new Ui::TEdit(parent, name);
  edit->setGeometry(kFieldLeft, kRowTop + row * kRowStep, 52, 21);
  // Handed back through the reference parameter, because FormShow and TypeCBChange set the arrows'
  // position and enabled state separately from the box.
  upDown = new Ui::TUpDown(parent, upDownName);
  upDown->setGeometry(kFieldLeft + 52, kRowTop + row * kRowStep, 16, 21);
  upDown->setRange(DetailItem::kStepMin, DetailItem::kStepMax);
  upDown->setAssociate(edit);
  return edit;
}

// Blank lines in the middle are kept: "a\n\nb\n" splits into a, blank, b, blank, and dropping the
// last part leaves three lines. Empty text returns early because the split would give one empty
// part, which would count as a blank choice.
std::vector<std::string> memoLines(const QString& text) {
  std::vector<std::string> lines;
  if (text.isEmpty()) return lines;
  QStringList parts = text.split(QLatin1Char('\n'));
  // A memo's closing line break makes no extra line.
  if (parts.size() > 1 && parts.back().isEmpty()) parts.removeLast();
  for (const QString& part : parts) lines.push_back(part.toStdString());
  return lines;
}

}  // namespace

TUserDetailEditForm::TUserDetailEditForm(QWidget* parent)
    : Ui::Form("UserDetailEditForm", "TUserDetailEditForm", parent) {
  setWindowTitle(QStringLiteral("Detail Editing"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(457, 169);

  Label1 = rowLabel(this, "Label1", "Detail Name:", 0);
  NameEdit = new Ui::TEdit(this, "NameEdit");
  NameEdit->setGeometry(kFieldLeft, kRowTop, 170, 21);
  Label2 = rowLabel(this, "Label2", "Detail Type:", 1);
  TypeCB = new Ui::TComboBox(this, "TypeCB");
  TypeCB->setStyle(Ui::TComboBox::DropDownList);
  TypeCB->setGeometry(kFieldLeft, kRowTop + kRowStep, 170, 22);
  TypeCB->setIconSize(QSize(16, 16));
  // Items go in by type code, so the box's index is the type code. typeName, FormShow and
  // OKBtnClick rely on this; sorting the box would break them.
  for (int type = 0; type < DetailLayout::kDetailTypeCount; ++type)
    TypeCB->addItem(DetailPictures::icon(type), QString::fromUtf8(DetailLayout::defaultTypeName(type)));
  Label3 = rowLabel(this, "Label3", "Detail Width:", 2);
  WidthEdit = numberBox(this, "WidthEdit", "UpDown1", 2, UpDown1);
  Label4 = rowLabel(this, "Label4", "Detail Height:", 3);
  HeightEdit = numberBox(this, "HeightEdit", "UpDown2", 3, UpDown2);
  Label5 = rowLabel(this, "Label5", "Detail Top:", 4);
  TopEdit = numberBox(this, "TopEdit", "UpDown3", 4, UpDown3);
  Label6 = rowLabel(this, "Label6", "Detail Left:", 5);
  LeftEdit = numberBox(this, "LeftEdit", "UpDown4", 5, UpDown4);

  Memo1 = new Ui::TMemo(this, "Memo1");
  Memo1->setGeometry(280, kRowTop, 92, 153);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->hide();

  // Unlike Cancel, OK gets no modal result here: OKBtnClick sets it once the detail is written, so
  // refused input keeps the dialog open.
  OKBtn = new Ui::TButton(this, "OKBtn");
  OKBtn->setText(QStringLiteral("OK"));
  OKBtn->setGeometry(378, kRowTop, 71, 25);
  OKBtn->setDefault(true);
  OKBtn->setAutoDefault(true);
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setGeometry(378, kRowTop + 32, 71, 25);
  CancelBtn->setAutoDefault(false);
  CancelBtn->setCancel(true);
  setButtonResult(CancelBtn, Ui::ModalResult::Cancel);

  // Connected after the items are added, since the first item moves the current index from -1 to 0
  // and would run the handler too early. fLoading mutes it while FormShow selects the stored type.
  QObject::connect(TypeCB, &QComboBox::currentIndexChanged, this, [this] {
    if (!fLoading) ClientProgram::guarded([this] { TypeCBChange(); });
  });
  QObject::connect(OKBtn, &QPushButton::clicked, this, [this] { ClientProgram::guarded([this] { OKBtnClick(); }); });
}

TUserDetailEditForm::~TUserDetailEditForm() {
  // An editor other than the shared one must leave the global pointer alone.
  if (UserDetailEditForm == this) UserDetailEditForm = nullptr;
}

QString TUserDetailEditForm::typeName(int type) const {
  return type >= 0 && type < TypeCB->count() ? TypeCB->itemText(type) : QString();
}

void TUserDetailEditForm::formShow() {
  if (QScreen* s = screen()) move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  ClientProgram::guarded([this] { FormShow(); });
  Ui::Form::formShow();
}

void TUserDetailEditForm::FormShow() {
  // Cleared ahead of the early return, so the answer from an earlier showing is not read again.
  fTypeChanged = false;
  if (!fDescr) return;
  const std::pair<Ui::TEdit*, Ui::TUpDown*> boxes[] = {
      {WidthEdit, UpDown1}, {HeightEdit, UpDown2}, {TopEdit, UpDown3}, {LeftEdit, UpDown4}};
  // Same order as boxes; the two arrays are paired by index.
  const int values[] = {fDescr->width(), fDescr->height(), fDescr->top(), fDescr->left()};
  for (int i = 0; i < 4; ++i) {
    boxes[i].first->setText(QString::number(values[i]));
    boxes[i].second->setPosition(values[i]);
  }
  NameEdit->setText(QString::fromStdString(fDescr->getName().c_str()));
  QStringList lines;
  for (const std::string& choice : DetailItem::choicesOf(fDescr)) lines << QString::fromStdString(choice);
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));
  NameEdit->setFocus();
  // Qt signals a change only when the index really differs, so the signal is muted and
  // TypeCBChange is called directly below: it runs exactly once either way.
  fLoading = true;
  TypeCB->setCurrentIndex(fDescr->type() < TypeCB->count() ? fDescr->type() : -1);
  fLoading = false;
  fOriginalType = fDescr->type();
  // Must follow the loading of the stored sizes: where the type prescribes a width or height text,
  // that text replaces the stored one.
  TypeCBChange();
}

void TUserDetailEditForm::TypeCBChange() {
  const DetailItem::TypePresentation p = DetailItem::presentationOf(TypeCB->currentIndex());
  Memo1->setVisible(p.choicesVisible);
  // Both texts are optional; without one the box keeps what was loaded or typed.
  if (p.widthText) WidthEdit->setText(QString::fromStdString(*p.widthText));
  if (p.heightText) HeightEdit->setText(QString::fromStdString(*p.heightText));
  HeightEdit->setEnabled(p.heightEnabled);
  UpDown2->setEnabled(p.heightEnabled);
  WidthEdit->setEnabled(p.widthEnabled);
  UpDown1->setEnabled(p.widthEnabled);
}

void TUserDetailEditForm::OKBtnClick() {
  try {
    // A trial conversion whose result is dropped: a bad width is caught before the warning and
    // before anything is written. The exception then goes on to the guarded caller.
    DetailLayout::toDecimal(WidthEdit->text().toStdString());
  } catch (const std::invalid_argument&) {
    if (WidthEdit->isEnabled()) WidthEdit->setFocus();
    throw;
  }
  if (WidthEdit->isEnabled()) WidthEdit->setFocus();
  const int type = TypeCB->currentIndex();
  if (DetailItem::needsTypeWarning(fEditing, fOriginalType, type)) {
    // Any answer but Yes keeps the dialog open with nothing written. After Yes, fTypeChanged tells
    // the designer that the type change was accepted.
    if (Ui::prompts().message(Texts::getMessage(200), Ui::MessageKind::Warning, Ui::mbYesNo) != Ui::ModalResult::Yes)
      return;
    fTypeChanged = true;
  }
  DetailItem::Fields fields;
  fields.name = NameEdit->text().toStdString();
  fields.type = type;
  fields.width = WidthEdit->text().toStdString();
  fields.height = HeightEdit->text().toStdString();
  fields.top = TopEdit->text().toStdString();
  fields.left = LeftEdit->text().toStdString();
  fields.choices = memoLines(Memo1->toPlainText());
  DetailItem::writeDetail(fDescr, fields);
  // Set last: if writeDetail throws, the dialog stays open with the user's entries.
  setModalResult(Ui::ModalResult::Ok);
}
