/*
 * Lets the user choose one account from a drop-down list and hands it back, or null when the
 * dialog is not confirmed. pickManager() stores the project or task and runs the dialog; on
 * showing, FormShow() refills fCandidates, the combo box and the labels, and OkBtnClick() turns
 * the selected row back into an account. Row i of the combo box stands for fCandidates[i]; drawing
 * and picking both rely on that match, so the two must be filled together and in the same order.
 * The closed box and the open list are painted by one handler, ManagerCBDrawItem().
 */
#include "AddNewUserToGroupForm.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QVBoxLayout>

#include "AppHost.h"
#include "DbAccounts.h"
#include "DbRoot.h"
#include "GuardedCall.h"
#include "IconsEditor.h"
#include "ManagerCandidates.h"
#include "ProjectModel.h"
#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TAddNewUserToGroupForm> AddNewUserToGroupForm;

namespace {

constexpr int kItemHeight = 18;

using DrawItem = std::function<void(QPainter&, int index, const QRect&, bool selected)>;

// The drop-down's items are drawn by the form, in the list and in the box.
class ItemPainter final : public QStyledItemDelegate {
public:
  ItemPainter(QObject* parent, DrawItem draw) : QStyledItemDelegate(parent), fDraw(std::move(draw)) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The row number is all that the callback gets about the item; the form uses it as an index
    // into fCandidates.
    fDraw(*painter, index.row(), option.rect, option.state & QStyle::State_Selected);
  }
  // The width still comes from the item's text, but the height is fixed at kItemHeight so that the
  // square icon bitmap fills the row exactly.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
  }

private:
  DrawItem fDraw;
};

class OwnerDrawnCombo final : public Ui::TComboBox {
public:
  OwnerDrawnCombo(QWidget* parent, std::string_view name) : Ui::TComboBox(parent, name) {}
  DrawItem draw;

protected:
  // The style draws only the frame and the arrow here; the content of the closed box comes from
  // the draw callback. With no current item or no callback the field stays blank.
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 || !draw) return;
    // The edit field is the part of the box beside the arrow. Clipping to it keeps a long name
    // from running over the arrow button.
    const QRect field = QWidget::style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.save();
    painter.setClipRect(field);
    // Keyboard focus plays the part of selection in the closed box, so the field is highlighted
    // while the control has the focus.
    draw(painter, currentIndex(), field, hasFocus());
    painter.restore();
  }
};

Ui::TLabel* groupFormLabel(QWidget* parent, std::string_view name, const char* text) {
  auto* l = new Ui::TLabel(parent, name);
  l->setText(QString::fromUtf8(text));
  return l;
}

}  // namespace

TAddNewUserToGroupForm::TAddNewUserToGroupForm(QWidget* parent)
    : Ui::Form("AddNewUserToGroupForm", "TAddNewUserToGroupForm", parent) {
  setWindowTitle(QStringLiteral("Manager Adding"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setProperty("HelpContext", 2);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(8);
  auto* lines = new QGridLayout();
  lines->setHorizontalSpacing(8);
  lines->setVerticalSpacing(6);
  Label2 = groupFormLabel(this, "Label2", "Project");
  DESCLabel = groupFormLabel(this, "DESCLabel", "");
  Label1 = groupFormLabel(this, "Label1", "Select new Manager for task");
  GRLabel = groupFormLabel(this, "GRLabel", "");
  for (Ui::TLabel* bold : {DESCLabel, GRLabel}) {
    QFont font = bold->font();
    font.setBold(true);
    bold->setFont(font);
  }
  Label3 = groupFormLabel(this, "Label3", "&Users:");
  auto* combo = new OwnerDrawnCombo(this, "ManagerCB");
  ManagerCB = combo;
  ManagerCB->setStyle(Ui::TComboBox::DropDownList);
  ManagerCB->setMinimumWidth(260);
  ManagerCB->setMinimumHeight(kItemHeight + 6);
  // Must be set before the delegate is created below: ItemPainter takes its own copy of the
  // function and calls it without testing for an empty one.
  combo->draw = [this](QPainter& p, int index, const QRect& rect, bool selected) {
    ManagerCBDrawItem(p, index, rect, selected);
  };
  ManagerCB->setItemDelegate(new ItemPainter(ManagerCB, combo->draw));
  // The buddy makes Alt+U, from the & in the label's text, move the focus to the combo box.
  Label3->setBuddy(ManagerCB);
  lines->addWidget(Label2, 0, 0);
  lines->addWidget(DESCLabel, 0, 1);
  lines->addWidget(Label1, 1, 0);
  lines->addWidget(GRLabel, 1, 1);
  lines->addWidget(Label3, 2, 0);
  lines->addWidget(ManagerCB, 2, 1);
  lines->setColumnStretch(1, 1);
  layout->addLayout(lines);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  OkBtn = new Ui::TButton(this, "OkBtn");
  OkBtn->setText(QStringLiteral("OK"));
  OkBtn->setDefault(true);
  OkBtn->setAutoDefault(true);
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  for (Ui::TButton* b : {OkBtn, CancelBtn}) {
    b->setMinimumWidth(75);
    buttons->addWidget(b);
  }
  setButtonResult(CancelBtn, Ui::ModalResult::Cancel);
  // OK gets no fixed modal result, unlike Cancel, because the result depends on whether a row
  // gives an account.
  QObject::connect(OkBtn, &QPushButton::clicked, this, [this] { ClientProgram::guarded([this] { OkBtnClick(); }); });
  layout->addLayout(buttons);
  resize(380, 150);
}

TAddNewUserToGroupForm::~TAddNewUserToGroupForm() = default;

// Prefers the IconsEdit instance when there is one. Otherwise the form creates its own on first
// use and keeps it, so that repainting rows does not build a new one each time.
TIconsEdit& TAddNewUserToGroupForm::icons() {
  if (IconsEdit) return *IconsEdit;
  if (!fOwnIcons) fOwnIcons = std::make_unique<TIconsEdit>();
  return *fOwnIcons;
}

// The project wins if both arguments are given, as fTask is then set to null. fPicked is cleared
// first so that a choice from an earlier showing cannot come back.
Account* TAddNewUserToGroupForm::pickManager(Project* project, InProjCheckoutable* task) {
  VTRACE(1, "TAddNewUserToGroupForm::pickManager()");
  fProject = project;
  fTask = project ? nullptr : task;
  fPicked = nullptr;
  if (showModal() != Ui::ModalResult::Ok) return nullptr;
  return fPicked;
}

void TAddNewUserToGroupForm::formShow() {
  Ui::Form::formShow();
  ClientProgram::guarded([this] { FormShow(); });
  adjustSize();
  setFixedSize(size());
  // Centres the window on the usable part of its screen. For an available area of 1920 x 1040 at
  // the origin and a 380 x 150 form, the centres are (959, 519) and (189, 74), so the form moves
  // to (770, 445).
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

void TAddNewUserToGroupForm::FormShow() {
  ManagerCB->clear();
  fPicked = nullptr;
  DatabaseRoot* root = AppLogic::AppHost::current().databaseRoot();
  // Accounts are looked up only when the root has its common part; otherwise, or if the cast
  // fails, the candidate rules are given a null pointer.
  const auto* accounts = root && root->common() ? dynamic_cast<const Accounts*>(root->accounts()) : nullptr;
  fCandidates = ManagerPicker::candidates(accounts);
  // The items are drawn from the candidates; their texts serve key search.
  for (Account* account : fCandidates) ManagerCB->addItem(QString::fromUtf8(account->userId().c_str()));
  // The first candidate is preselected, so OK without touching the list picks it. With no
  // candidates the index is -1, and the box paints no item.
  ManagerCB->setCurrentIndex(fCandidates.empty() ? -1 : 0);
  const ManagerPicker::Labels labels = ManagerPicker::labelsFor(fProject, fTask);
  GRLabel->setVisible(labels.showTask);
  Label1->setVisible(labels.showTask);
  GRLabel->setText(QString::fromStdString(labels.taskName));
  // From here on fProject holds the project that the label rules returned, which need not be the
  // value the caller set. pickManager() sets it afresh at each call.
  fProject = labels.project;
  DESCLabel->setText(QString::fromStdString(labels.projectName));
}

// If the current row yields no account, OK closes the dialog as a Cancel, so an Ok result means
// that fPicked is not null.
void TAddNewUserToGroupForm::OkBtnClick() {
  fPicked = ManagerPicker::pickedAt(fCandidates, ManagerCB->currentIndex());
  setModalResult(fPicked ? Ui::ModalResult::Ok : Ui::ModalResult::Cancel);
}

// Paints one row, in the list or in the closed box. The background goes first, so a row without an
// account still shows as an empty, correctly coloured line.
void TAddNewUserToGroupForm::ManagerCBDrawItem(QPainter& painter, int index, const QRect& rect, bool selected) {
  const QPalette& colours = ManagerCB->palette();
  painter.fillRect(rect, selected ? colours.highlight() : colours.base());
  Account* account = ManagerPicker::pickedAt(fCandidates, index);
  if (!account) return;
  TIconsEdit& shared = icons();
  const int image = shared.getAccountImageIndex(account, true, 0);
  // The icon is drawn into a transparent bitmap first, so the row's background shows through
  // wherever the image does not paint.
  QImage bitmap(kItemHeight, kItemHeight, QImage::Format_ARGB32_Premultiplied);
  bitmap.fill(Qt::transparent);
  {
    // The inner block ends this painter before the bitmap is used as a source below.
    QPainter into(&bitmap);
    shared.DImList.draw(into, image, 0, 0);
  }
  painter.drawImage(rect.left() + 1, rect.top(), bitmap);
  painter.setPen(selected ? colours.highlightedText().color() : colours.text().color());
  const QFontMetrics metrics(painter.font());
  const int baseline = rect.top() + 2 + metrics.ascent();
  // Columns are fixed offsets from the row's left edge: the icon covers 1 to 18, the user id
  // starts at 20 and the full name at 100. A long user id is not cut off at the second column.
  painter.drawText(rect.left() + 20, baseline, QString::fromUtf8(account->userId().c_str()));
  painter.drawText(rect.left() + 100, baseline, QString::fromUtf8(account->fullName().c_str()));
}
