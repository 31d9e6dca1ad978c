/*
 * Runs the dialog that lists the shared summary designs and lets the user create, edit, reorder
 * and remove them. The rows on screen are a plain copy: fillList writes one row per design, so a
 * row number doubles as the design's index. The Create, Edit, Remove and Move handlers fetch the
 * design list afresh through list(), act on it and refill the rows. The database and the layout
 * editor are reached through the replaceable hooks commonRoot and editDesign.
 */
#include "SummaryReportDesignListForm.h"

#include <QBoxLayout>
#include <algorithm>

#include "AppHost.h"
#include "ClientDatabaseRoot.h"
#include "DbReport.h"
#include "DbRoot.h"
#include "DesignForm.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "SummaryDesignListLogic.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/StatusBar.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TSummaryReportDesignListForm> SummaryReportDesignListForm;

namespace {

constexpr int kSummaryDesignTitle = 248;

// The parent panel owns the button. The callers space the tops 28 pixels apart: a button at 8 ends
// at 29 and the next starts at 36, a gap of 7.
Ui::TButton* button(QWidget* parent, const char* name, const char* caption, int top) {
  auto* b = new Ui::TButton(parent, name);
  b->setText(QString::fromUtf8(caption));
  b->setGeometry(8, top, 74, 21);
  return b;
}

}  // namespace

TSummaryReportDesignListForm::TSummaryReportDesignListForm(QWidget* parent)
    : Ui::Form("SummaryReportDesignListForm", "TSummaryReportDesignListForm", parent) {
  setWindowTitle(QStringLiteral("Summary Report Design List"));
  // Resolved on each call rather than stored, so the form follows the root the host has at that
  // moment; a root of another type gives null.
  commonRoot = [] {
    auto* root = dynamic_cast<ClientDatabaseRoot*>(AppLogic::AppHost::current().databaseRoot());
    return root ? root->common() : nullptr;
  };
  editDesign = [](SummaryReportDesign* design) {
    // Without an editor form the answer is Cancel, which makes CreateBtnClick take its new design
    // out again.
    if (!DesignForm) return int(Ui::ModalResult::Cancel);
    DesignForm->fDesign = design;
    return int(DesignForm->showModal());
  };

  ListView = new Ui::TListView(this, "ListView");
  ListView->setViewStyle(Ui::TListView::Report);
  ListView->addColumn(QStringLiteral("Title"), 200);
  ListView->addColumn(QStringLiteral("Description"), 200);
  Panel1 = new Ui::TPanel(this, "Panel1");
  Panel1->setFrameShape(QFrame::NoFrame);
  Panel1->setFixedWidth(87);
  CreateBtn = button(Panel1, "CreateBtn", "&Create", 8);
  MoveUpBtn = button(Panel1, "MoveUpBtn", "Move &Up", 36);
  MoveDownBtn = button(Panel1, "MoveDownBtn", "Move &Down", 64);
  EditBtn = button(Panel1, "EditBtn", "&Edit", 92);
  RemoveBtn = button(Panel1, "RemoveBtn", "&Remove", 120);
  CloseBtn = button(Panel1, "CloseBtn", "&Close", 148);
  CloseBtn->setCancel(true);
  StatusBar1 = new Ui::TStatusBar(this, "StatusBar1");
  StatusBar1->setFixedHeight(16);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->addWidget(ListView, 1);
  body->addWidget(Panel1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addLayout(body, 1);
  outer->addWidget(StatusBar1);
  resize(544, 286);

  using ClientProgram::guard;
  ListView->OnSelectionChanged = guard([this] { ListViewChange(); });
  ListView->OnDblClick = [this](int) { ClientProgram::guarded([this] { ListViewDblClick(); }); };
  connect(CreateBtn, &QPushButton::clicked, this, guard([this] { CreateBtnClick(); }));
  connect(MoveUpBtn, &QPushButton::clicked, this, guard([this] { MoveUpBtnClick(); }));
  connect(MoveDownBtn, &QPushButton::clicked, this, guard([this] { MoveDownBtnClick(); }));
  connect(EditBtn, &QPushButton::clicked, this, guard([this] { EditBtnClick(); }));
  connect(RemoveBtn, &QPushButton::clicked, this, guard([this] { RemoveBtnClick(); }));
  connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
}

TSummaryReportDesignListForm::~TSummaryReportDesignListForm() {
  // The global is cleared only when it points here, so destroying one instance does not unregister
  // another.
  if (SummaryReportDesignListForm == this) SummaryReportDesignListForm = nullptr;
}

void TSummaryReportDesignListForm::formShow() {
  Ui::Form::formShow();
  ClientProgram::guarded([this] { FormShow(); });
}

void TSummaryReportDesignListForm::FormShow() { fillList(); }

// Null when there is no hook, no root or a list of another type. fillList then shows no rows and
// the other callers return without a change.
SummaryReportDesignList* TSummaryReportDesignListForm::list() const {
  CommonRoot* common = commonRoot ? commonRoot() : nullptr;
  return common ? dynamic_cast<SummaryReportDesignList*>(common->summaryReportDesigns()) : nullptr;
}

void TSummaryReportDesignListForm::fillList() {
  ListView->setUpdatesEnabled(false);
  ListView->clear();
  if (SummaryReportDesignList* designs = list())
    for (std::uint32_t i = 0; i < designs->size(); ++i) {
      SummaryReportDesign* d = designs->at(i);
      // A null entry still gets a blank row. Skipping it would shift the later rows away from
      // their list indexes, and Edit, Remove and Move would hit the wrong design.
      const int row = ListView->addItem(d ? QString::fromUtf8(d->title().c_str()) : QString());
      ListView->setSubItem(row, 1, d ? QString::fromUtf8(d->description().c_str()) : QString());
    }
  ListView->setUpdatesEnabled(true);
  // The refill ends with these four disabled; ListViewChange enables them again from the
  // selection.
  for (Ui::TButton* b : {EditBtn, RemoveBtn, MoveUpBtn, MoveDownBtn}) b->setEnabled(false);
}

void TSummaryReportDesignListForm::ListViewChange() {
  const SummaryDesigns::ButtonStates s = SummaryDesigns::buttonStates(ListView->selectedIndex(), ListView->itemCount());
  EditBtn->setEnabled(s.edit);
  RemoveBtn->setEnabled(s.remove);
  MoveUpBtn->setEnabled(s.moveUp);
  MoveDownBtn->setEnabled(s.moveDown);
}

void TSummaryReportDesignListForm::ListViewDblClick() {
  if (EditBtn->isEnabled()) EditBtnClick();
}

void TSummaryReportDesignListForm::CreateBtnClick() {
  SummaryReportDesignList* designs = list();
  if (!designs) return;
  SummaryDesigns::requireDesignRights();
  CommonRoot* common = commonRoot();
  SummaryReportDesign* design = nullptr;
  // The block ends before the modal editor opens, so it is not held while the user works; a
  // rejected design therefore needs a second block to remove it.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    design = SummaryDesigns::createDesign(*designs, common->projectExtraParamDescrs(),
                                          Texts::getMessage(kSummaryDesignTitle));
  });
  if (!design) return;
  if (!editDesign || editDesign(design) != int(Ui::ModalResult::Ok)) {
    // Not kept: it stands last in the list.
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      // The test reads i before lowering it: with 3 designs i runs 2, 1, 0, and with none the body
      // is skipped. Matching by pointer rather than index finds the design even if its place has
      // changed.
      for (std::uint32_t i = designs->size(); i-- > 0;)
        if (designs->at(i) == design) {
          designs->removeAt(i);
          break;
        }
    });
  }
  fillList();
}

void TSummaryReportDesignListForm::EditBtnClick() {
  const int row = ListView->selectedIndex();
  SummaryReportDesignList* designs = list();
  if (row < 0 || !designs || std::uint32_t(row) >= designs->size()) return;
  if (editDesign) editDesign(designs->at(std::uint32_t(row)));
  fillList();
}

void TSummaryReportDesignListForm::RemoveBtnClick() {
  const int row = ListView->selectedIndex();
  SummaryReportDesignList* designs = list();
  if (row < 0 || !designs || std::uint32_t(row) >= designs->size()) return;
  SummaryDesigns::requireDesignRights();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { designs->removeAt(std::uint32_t(row)); });
  fillList();
}

void TSummaryReportDesignListForm::swapSelectedWith(int offset) {
  const int row = ListView->selectedIndex();
  SummaryReportDesignList* designs = list();
  const int other = row + offset;
  // The signs are tested before the cast, which would turn -1 into a huge number. With 3 designs,
  // moving row 0 up gives other = -1 and moving row 2 down gives 3 >= 3; both return without a
  // change.
  if (row < 0 || !designs || other < 0 || std::uint32_t(std::max(row, other)) >= designs->size()) return;
  SummaryDesigns::requireDesignRights();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { designs->swap(std::uint32_t(row), std::uint32_t(other)); });
  fillList();
}

void TSummaryReportDesignListForm::MoveUpBtnClick() { swapSelectedWith(-1); }
void TSummaryReportDesignListForm::MoveDownBtnClick() { swapSelectedWith(+1); }
void TSummaryReportDesignListForm::CloseBtnClick() { close(); }
