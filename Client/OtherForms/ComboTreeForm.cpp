/*
 * Runs the dialog in which a predecessor task is picked from a tree, and keeps the node marked 2
 * from staying selected. Each change of the current node passes through currentChanged, which asks
 * TTViewChanging and either accepts the move or puts the old node back. A refused move also starts
 * Timer1, whose handler then selects the neighbour computed by skipTarget. The two steps share
 * fLastIndex, the index of the node left, and fBarredIndex, both counted in the order of
 * nodesInOrder.
 */
#include "ComboTreeForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "ComboTreeSkip.h"
#include "GuardedCall.h"
#include "SmallDialogControls.h"
#include "ProjectEditDialogs.h"
#include "Ui/ButtonControls.h"
#include "Ui/ItemDataRoles.h"
#include "Ui/StatusBar.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"

QPointer<TComboTreeForm> ComboTreeForm;

using SmallDialogControls::button;

using namespace ComboTreeSkip;

TComboTreeForm::TComboTreeForm(QWidget* parent) : Ui::Form("ComboTreeForm", "TComboTreeForm", parent) {
  setWindowTitle(QStringLiteral("Predecessor"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  Label1 = new Ui::TLabel(this, "Label1");
  Label1->setText(QStringLiteral("&Type:"));
  PredTypeCB = new Ui::TComboBox(this, "PredTypeCB");
  PredTypeCB->setStyle(Ui::TComboBox::DropDownList);
  // Items are added from 0 upwards, so an item's index in the list is the link type's number.
  for (int type = 0; type < Views::LinkingDialog::kLinkTypeCount; ++type)
    PredTypeCB->addItem(QString::fromUtf8(Views::LinkingDialog::linkTypeText(type)));
  Label1->setBuddy(PredTypeCB);
  Label2 = new Ui::TLabel(this, "Label2");
  Label2->setText(QStringLiteral("&Lag:"));
  LagEdit = new Ui::TEdit(this, "LagEdit");
  Label2->setBuddy(LagEdit);

  TTView = new Ui::TTreeView(this, "TTView");
  TTView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TTView->setIndentation(19);
  TTView->setHeaderHidden(true);

  OKButton = button(this, "OKButton", "OK");
  OKButton->setDefault(true);
  CancelButton = button(this, "CancelButton", "Cancel");
  CancelButton->setCancel(true);
  ExpButton = button(this, "ExpButton", "Expand");
  CollButton = button(this, "CollButton", "Collapse");
  StatusBar1 = new Ui::TStatusBar(this, "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  // The interval only has to let the running change notification finish; Timer1Timer stops the
  // timer again after one tick.
  Timer1.setInterval(10);
  Timer1.OnTimer = [this] { ClientProgram::guarded([this] { Timer1Timer(); }); };

  auto* top = new QHBoxLayout;
  top->addWidget(Label1);
  top->addWidget(PredTypeCB, 1);
  top->addSpacing(8);
  top->addWidget(Label2);
  top->addWidget(LagEdit, 1);
  auto* left = new QVBoxLayout;
  left->addLayout(top);
  left->addWidget(TTView, 1);
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(4);
  for (Ui::TButton* b : {OKButton, CancelButton, ExpButton, CollButton}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(8, 8, 8, 4);
  body->addLayout(left, 1);
  body->addLayout(buttons);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(body, 1);
  column->addWidget(StatusBar1);
  setFixedWidth(362);
  setMinimumHeight(200);
  resize(362, 271);

  // Not wrapped in guard like the buttons below: currentChanged guards its own parts, because the
  // return to the old node has to run between them.
  QObject::connect(TTView, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) { currentChanged(current, previous); });
  QObject::connect(OKButton, &QPushButton::clicked, this, ClientProgram::guard([this] { OKButtonClick(); }));
  QObject::connect(CancelButton, &QPushButton::clicked, this, ClientProgram::guard([this] { CancelButtonClick(); }));
  QObject::connect(ExpButton, &QPushButton::clicked, this, ClientProgram::guard([this] { ExpButtonClick(); }));
  QObject::connect(CollButton, &QPushButton::clicked, this, ClientProgram::guard([this] { CollButtonClick(); }));
}

TComboTreeForm::~TComboTreeForm() {
  // Only the form that the global points to clears it, so destroying another instance leaves the
  // global alone.
  if (ComboTreeForm == this) ComboTreeForm = nullptr;
}

QTreeWidgetItem* TComboTreeForm::addTask(QTreeWidgetItem* parent, const QString& caption, std::uint32_t taskId,
                                         int mark) {
  // The id travels in the node's object pointer as a plain number; it is no address and must not
  // be dereferenced. selectedTaskId casts it back.
  return TTView->addNode(parent, caption, reinterpret_cast<void*>(std::uintptr_t(taskId)), mark);
}

std::uint32_t TComboTreeForm::selectedTaskId() const {
  const QTreeWidgetItem* node = TTView->currentItem();
  return node ? std::uint32_t(reinterpret_cast<std::uintptr_t>(Ui::TTreeView::nodeObject(node))) : 0;
}

std::vector<QTreeWidgetItem*> TComboTreeForm::nodesInOrder() const {
  std::vector<QTreeWidgetItem*> nodes;
  // The iterator has no filter, so nodes inside collapsed branches count as well. A position in
  // this vector is the index that barredIndex and skipTarget work with.
  for (QTreeWidgetItemIterator it(TTView); *it; ++it) nodes.push_back(*it);
  return nodes;
}

// Walks the tree in the same order as nodesInOrder, so both give the same numbers; -1 for a node
// that is not in the tree.
int TComboTreeForm::indexOf(const QTreeWidgetItem* node) const {
  int i = 0;
  for (QTreeWidgetItemIterator it(TTView); *it; ++it, ++i)
    if (*it == node) return i;
  return -1;
}

void TComboTreeForm::formShow() {
  ClientProgram::guarded([this] { FormShow(); });
  Ui::Form::formShow();
}

void TComboTreeForm::FormShow() { TTView->setFocus(); }

void TComboTreeForm::ExpButtonClick() { TTView->fullExpand(); }

void TComboTreeForm::CollButtonClick() { TTView->fullCollapse(); }

void TComboTreeForm::OKButtonClick() {
  // OK without a current node closes as Cancel, so a caller that gets Ok has a node to read.
  setModalResult(TTView->currentItem() ? Ui::ModalResult::Ok : Ui::ModalResult::Cancel);
}

void TComboTreeForm::CancelButtonClick() { setModalResult(Ui::ModalResult::Cancel); }

// The tree has no veto: the change has happened when it is reported, so a
// refused one is put back at once and the skip follows on the timer.
void TComboTreeForm::currentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  // Putting the old node back reports a change again, and that nested report must do nothing. Take
  // the barred node at 2 and a move up from 3: the nested call would overwrite fLastIndex with 2,
  // and the skip would go down to 3 instead of up to 1.
  if (fReverting) return;
  bool allowed = true;
  ClientProgram::guarded([&] {
    // The first selection has no node to come from. It is accepted whatever its mark, which lets a
    // caller preselect even the barred task.
    if (!previous) {
      fLastIndex = 0;
      return;
    }
    // Stored before the check, since a refusal starts the timer and the skip needs the index of
    // the node left to know the direction.
    fLastIndex = indexOf(previous);
    allowed = TTViewChanging(current);
    if (!allowed) return;
    // The node left becomes an ordinary one, unless it is the barred task
    // itself (a caller may preselect it): it must stay barred.
    if (Ui::TTreeView::nodeImageIndex(previous) != kBarredMark) previous->setData(0, Ui::kItemImageRole, kOrdinaryMark);
  });
  if (!allowed) {
    fReverting = true;
    TTView->setCurrentItem(previous);
    fReverting = false;
    return;
  }
  // Reached only for an accepted change; a refused one has returned above.
  ClientProgram::guarded([this] { TTViewChange(); });
}

bool TComboTreeForm::TTViewChanging(QTreeWidgetItem* node) {
  if (!node || Ui::TTreeView::nodeImageIndex(node) != kBarredMark) return true;
  // Found now, not only after the last change: the caller may have refilled
  // the tree since.
  std::vector<int> marks;
  for (QTreeWidgetItem* n : nodesInOrder()) marks.push_back(Ui::TTreeView::nodeImageIndex(n));
  fBarredIndex = barredIndex(marks);
  // The selection is not moved here, as the tree is still reporting the refused change; the move
  // waits for Timer1Timer.
  Timer1.setEnabled(true);
  return false;
}

void TComboTreeForm::TTViewChange() {
  std::vector<int> marks;
  for (QTreeWidgetItem* n : nodesInOrder()) marks.push_back(Ui::TTreeView::nodeImageIndex(n));
  // Gives 0 both for a barred first node and for none at all. That ambiguity does not reach the
  // skip, because TTViewChanging starts it only after meeting a node marked 2.
  fBarredIndex = barredIndex(marks);
}

void TComboTreeForm::Timer1Timer() {
  const std::vector<QTreeWidgetItem*> nodes = nodesInOrder();
  const int target = skipTarget(fBarredIndex, fLastIndex, int(nodes.size()));
  // Stopped before the selection moves: select runs currentChanged, and a timer started from there
  // would be cancelled if this line came later.
  Timer1.setEnabled(false);
  // A target of -1 leaves the selection on the node that currentChanged restored, for example when
  // the barred task is the last node and the move came from above.
  if (target >= 0) select(nodes[std::size_t(target)]);
}

void TComboTreeForm::select(QTreeWidgetItem* node) {
  // The neighbour in index order may lie in a collapsed branch, so its ancestors are opened first
  // to make the selection visible.
  for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) p->setExpanded(true);
  TTView->setCurrentItem(node);
}
