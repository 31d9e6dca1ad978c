/*
 * Runs a modal dialog over the stored list of report designs. tableReportDesigns finds that list
 * afresh for each button action, so no pointer to it is kept between clicks. The button handlers
 * work on the selected row, whose number is also the design's position in the list, and fillList
 * then redraws the rows from storage. Creating, removing and reordering run inside transact
 * blocks. Details of a design are edited in NewReportDesignForm, which receives its design through
 * fDesign before it is shown.
 */
#include "ReportDesignListForm.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DbReport.h"
#include "DbRoot.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "ModelHost.h"
#include "NewReportDesignForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/StatusBar.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TReportDesignListForm> ReportDesignListForm;

// Gives null when there is no storage, no common root, or a list of another type, so callers test
// the result before use.
IterReportDesignList* tableReportDesigns() {
  Vexil::Odb::OdbStorage* storage = ModelHost::current().dataStorage();
  CommonRoot* common = storage ? DatabaseRoot::commonOf(storage) : nullptr;
  return common ? dynamic_cast<IterReportDesignList*>(common->iterReportDesigns()) : nullptr;
}

IterReportDesign* newTableReportDesign(IterReportDesignList& list) {
  auto* design = new (list.storage()) IterReportDesign(list.groupId());
  // The number is the list's size before the design is appended: with two designs listed the title
  // ends in 2.
  design->setTitle((Texts::getMessage(229) + std::to_string(list.size())).c_str());
  return design;
}

TReportDesignListForm::TReportDesignListForm(QWidget* parent)
    : Ui::Form("ReportDesignListForm", "TReportDesignListForm", parent) {
  setWindowTitle(QStringLiteral("Report Design"));
  resize(499, 276);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* body = new QHBoxLayout();
  ListView = new Ui::TListView(this, "ListView");
  ListView->setViewStyle(Ui::TListView::Report);
  ListView->addColumn(QStringLiteral("Title"), 200);
  ListView->addColumn(QStringLiteral("Description"), 200);
  body->addWidget(ListView, 1);
  Panel1 = new Ui::TPanel(this, "Panel1");
  Panel1->setFixedWidth(87);
  Panel1->setFrameShape(QFrame::NoFrame);
  // Buttons are placed by hand inside the fixed-width panel, 28 pixels apart (8, 36, 64 and so
  // on). Auto-default is off so that Enter does not press whichever button has the focus.
  const auto button = [this](std::string_view name, const char* caption, int top) {
    auto* b = new Ui::TButton(Panel1, name);
    b->setText(QString::fromUtf8(caption));
    b->setGeometry(8, top, 74, 21);
    b->setAutoDefault(false);
    return b;
  };
  CreateBtn = button("CreateBtn", "&Create", 8);
  MoveUpBtn = button("MoveUpBtn", "Move &Up", 36);
  MoveDownBtn = button("MoveDownBtn", "Move &Down", 64);
  EditBtn = button("EditBtn", "&Edit", 92);
  RemoveBtn = button("RemoveBtn", "&Remove", 120);
  CloseBtn = button("CloseBtn", "&Close", 148);
  CloseBtn->setCancel(true);
  body->addWidget(Panel1);
  outer->addLayout(body, 1);
  StatusBar1 = new Ui::TStatusBar(this, "StatusBar1");
  StatusBar1->setFixedHeight(16);
  outer->addWidget(StatusBar1);

  using ClientProgram::guarded;
  // Each click runs its handler through guarded; the connection's context is the form, so it ends
  // with the form.
  const auto on = [this](Ui::TButton* b, void (TReportDesignListForm::*handler)()) {
    QObject::connect(b, &QPushButton::clicked, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
  };
  on(CreateBtn, &TReportDesignListForm::CreateBtnClick);
  on(MoveUpBtn, &TReportDesignListForm::MoveUpBtnClick);
  on(MoveDownBtn, &TReportDesignListForm::MoveDownBtnClick);
  on(EditBtn, &TReportDesignListForm::EditBtnClick);
  on(RemoveBtn, &TReportDesignListForm::RemoveBtnClick);
  on(CloseBtn, &TReportDesignListForm::CloseBtnClick);
  ListView->OnSelectionChanged = [this] { ListViewChange(); };
  ListView->OnDblClick = [this](int) { guarded([this] { ListViewDblClick(); }); };
}

void TReportDesignListForm::FormShow() { fillList(); }

void TReportDesignListForm::fillList() {
  ListView->clear();
  if (IterReportDesignList* list = tableReportDesigns())
    for (std::uint32_t i = 0; i < list->size(); ++i) {
      IterReportDesign* d = list->at(i);
      // A null entry still gets a blank row; skipping it would shift later rows away from their
      // list positions, which the handlers use as indexes.
      const int row = ListView->addItem(d ? QString::fromUtf8(d->title().c_str()) : QString());
      ListView->setSubItem(row, 1, d ? QString::fromUtf8(d->description().c_str()) : QString());
    }
  ListView->setSelectedIndex(-1);
  // With the selection cleared, the buttons that need a row are switched off here without relying
  // on a selection signal.
  for (auto* b : {EditBtn, RemoveBtn, MoveUpBtn, MoveDownBtn}) b->setEnabled(false);
}

void TReportDesignListForm::ListViewChange() {
  const int row = ListView->selectedIndex();
  const bool selected = row >= 0;
  EditBtn->setEnabled(selected);
  RemoveBtn->setEnabled(selected);
  // With three rows, row 0 allows only Move Down, row 1 both, and row 2 only Move Up, since 2 < 2
  // is false.
  MoveUpBtn->setEnabled(selected && row != 0);
  MoveDownBtn->setEnabled(selected && row < ListView->itemCount() - 1);
}

void TReportDesignListForm::ListViewDblClick() {
  // The button's state stands for "a row is selected", so a double-click without a selection does
  // nothing.
  if (EditBtn->isEnabled()) EditBtnClick();
}

// The design is made in one transact block, edited in the dialog, then appended in a second block.
// No transact block is held open here while the user types.
void TReportDesignListForm::CreateBtnClick() {
  IterReportDesignList* list = tableReportDesigns();
  if (!list || !NewReportDesignForm) return;
  IterReportDesign* design = nullptr;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { design = newTableReportDesign(*list); });
  if (!design) return;
  NewReportDesignForm->fDesign = design;
  if (NewReportDesignForm->showModal() == Ui::ModalResult::Ok) {
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { list->append(design); });
    fillList();
    return;
  }
  // On any other result the design was not listed, so nothing else here would release it; it is
  // deleted in a block of its own.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { delete design; });
}

void TReportDesignListForm::EditBtnClick() {
  IterReportDesignList* list = tableReportDesigns();
  const int row = ListView->selectedIndex();
  // The row is checked against the list as it is now, not as it was when the rows were drawn.
  if (!list || !NewReportDesignForm || row < 0 || row >= static_cast<int>(list->size())) return;
  NewReportDesignForm->fDesign = list->at(static_cast<std::uint32_t>(row));
  if (!NewReportDesignForm->fDesign) return;
  NewReportDesignForm->showModal();
  // Refilled whatever the dialog returned, which also clears the selection.
  fillList();
}

void TReportDesignListForm::RemoveBtnClick() {
  IterReportDesignList* list = tableReportDesigns();
  const int row = ListView->selectedIndex();
  if (!list || row < 0 || row >= static_cast<int>(list->size())) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { list->removeAt(static_cast<std::uint32_t>(row)); });
  fillList();
}

// Step is -1 for up and +1 for down. Row 0 with -1 gives -1 and is refused; no selection with +1
// gives 0, which is why row is tested as well as other. The refill drops the selection, so a
// second move needs a new one.
void TReportDesignListForm::swapWithNeighbour(int step) {
  IterReportDesignList* list = tableReportDesigns();
  const int row = ListView->selectedIndex();
  const int other = row + step;
  if (!list || row < 0 || other < 0 || other >= static_cast<int>(list->size())) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    list->swap(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(other));
  });
  fillList();
}

void TReportDesignListForm::MoveUpBtnClick() { swapWithNeighbour(-1); }
void TReportDesignListForm::MoveDownBtnClick() { swapWithNeighbour(+1); }
void TReportDesignListForm::CloseBtnClick() { setModalResult(Ui::ModalResult::Cancel); }
