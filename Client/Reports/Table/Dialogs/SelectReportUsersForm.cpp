/*
 * Lets the user check accounts in three views of one set: a flat list, a tree by group and a tree
 * by organisation node. fChecks holds the state and the views only mirror it. A click goes through
 * UserLVChange or treeNodeChanged to setAccountChecked, which updates fChecks and then rewrites
 * the marks in all views with showStates. fFilling mutes those two handlers while code, not the
 * user, changes the views. execute empties fChecks, and FormShow fills it again as the dialog
 * opens.
 */
#include "SelectReportUsersForm.h"

#include <utility>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbRoot.h"
#include "GuardedCall.h"
#include "ModelHost.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/StatusBar.h"
#include "Ui/TreeView.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TSelectReportUsersForm> SelectReportUsersForm;

namespace {

// Null when there is no current storage, no common root, or accounts() is not an Accounts object.
// Callers test for it and then go on without accounts or groups.
Accounts* accountDirectory() {
  Vexil::Odb::OdbStorage* storage = ModelHost::current().dataStorage();
  CommonRoot* common = storage ? DatabaseRoot::commonOf(storage) : nullptr;
  return common ? dynamic_cast<Accounts*>(common->accounts()) : nullptr;
}

QString accountText(const Account& a) {
  return QString::fromUtf8(a.userId().c_str()) + " " + QString::fromUtf8(a.fullName().c_str());
}

Ui::TTreeView* tree(QWidget* parent, std::string_view name, const char* header) {
  auto* t = new Ui::TTreeView(parent, name);
  t->setHeaderLabel(QString::fromUtf8(header));
  return t;
}

}  // namespace

TSelectReportUsersForm::TSelectReportUsersForm(QWidget* parent)
    : Ui::Form("SelectReportUsersForm", "TSelectReportUsersForm", parent) {
  setWindowTitle(QStringLiteral("Select Report Users"));
  setMinimumWidth(200);
  resize(420, 360);
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new Ui::TPageControl(this, "PageControl1");
  auto* all = new Ui::TTabSheet(PageControl1, "TabSheet1");
  all->setCaption(QStringLiteral("All Accounts"));
  auto* allLayout = new QVBoxLayout(all);
  UserLV = new Ui::TListView(all, "UserLV");
  UserLV->setViewStyle(Ui::TListView::Report);
  UserLV->addColumn(QStringLiteral("User ID"), 120);
  UserLV->addColumn(QStringLiteral("Name"), 200);
  UserLV->setCheckBoxes(true);
  allLayout->addWidget(UserLV);
  auto* byGroup = new Ui::TTabSheet(PageControl1, "TabSheet2");
  byGroup->setCaption(QStringLiteral("By Groups"));
  auto* groupLayout = new QVBoxLayout(byGroup);
  GroupTV = tree(byGroup, "GroupTV", "Groups & Accounts");
  groupLayout->addWidget(GroupTV);
  auto* byOrg = new Ui::TTabSheet(PageControl1, "TabSheet3");
  byOrg->setCaption(QStringLiteral("By Org Structure"));
  auto* orgLayout = new QVBoxLayout(byOrg);
  OrgTV = tree(byOrg, "OrgTV", "Org Strucyures & Accounts");
  orgLayout->addWidget(OrgTV);
  layout->addWidget(PageControl1, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  OKBtn = new Ui::TButton(this, "OKBtn");
  OKBtn->setText(QStringLiteral("OK"));
  OKBtn->setDefault(true);
  OKBtn->setModalResult(Ui::ModalResult::Ok);
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("Cancel"));
  Button2->setCancel(true);
  Button2->setModalResult(Ui::ModalResult::Cancel);
  buttons->addWidget(OKBtn);
  buttons->addWidget(Button2);
  layout->addLayout(buttons);
  StatusBar1 = new Ui::TStatusBar(this, "StatusBar1");
  layout->addWidget(StatusBar1);

  UserLV->OnItemChanged = [this](int row) { ClientProgram::guarded([&] { UserLVChange(row); }); };
  for (Ui::TTreeView* t : {GroupTV, OrgTV})
    QObject::connect(t, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) {
      ClientProgram::guarded([&] { treeNodeChanged(node); });
    });
}

// The order returned here becomes the order of the rows in UserLV and of the accounts under each
// group and organisation node.
std::vector<Account*> TSelectReportUsersForm::accounts() const {
  if (!fOffered.empty()) return fOffered;
  std::vector<Account*> out;
  if (Accounts* directory = accountDirectory())
    for (std::uint32_t i = 0; i < directory->count(); ++i)
      if (Account* a = directory->at(i)) out.push_back(a);
  return out;
}

QTreeWidgetItem* TSelectReportUsersForm::addAccountNode(QTreeWidgetItem* parent, Account* account) {
  auto* node = new QTreeWidgetItem(parent, {accountText(*account)});
  // treeNodeChanged reads this pointer back, and group and organisation items have none, which is
  // how it tells them apart. It is stored as void* from an Account*, so it must be cast back to
  // exactly Account*.
  node->setData(0, Qt::UserRole, QVariant::fromValue<void*>(account));
  node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
  node->setCheckState(0, Qt::Unchecked);
  fNodes.emplace(account, node);
  return node;
}

void TSelectReportUsersForm::addOrgNode(QTreeWidgetItem* parent, OrgStructNode* node,
                                        const std::vector<Account*>& list) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(OrgTV);
  item->setText(0, QString::fromUtf8(node->getName().c_str()));
  // Only account nodes carry a check mark.
  item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
  // An account hangs only under the node that is its own orgStruct(), not under the nodes above
  // it. One whose node is not in this tree is missing from this view but still has its row in
  // UserLV.
  for (Account* a : list)
    if (a->orgStruct() == node) addAccountNode(item, a);
  for (int i = 0; i < node->getSubNodeCount(); ++i)
    if (OrgStructNode* sub = node->getSubNode(i)) addOrgNode(item, sub, list);
}

void TSelectReportUsersForm::FormShow() {
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    fFilling = true;
    // fNodes holds plain pointers to tree items, so it is emptied before the clear() calls below
    // delete those items.
    fNodes.clear();
    const std::vector<Account*> list = accounts();
    UserLV->clear();
    for (Account* a : list) {
      const int row = UserLV->addItem(QString::fromUtf8(a->userId().c_str()), a);
      UserLV->setSubItem(row, 1, QString::fromUtf8(a->fullName().c_str()));
    }
    if (UserLV->itemCount() > 0) UserLV->setSelectedIndex(0);
    GroupTV->clear();
    OrgTV->clear();
    if (Accounts* directory = accountDirectory())
      for (std::uint32_t g = 0; g < directory->groupCount(); ++g) {
        AccountGroup* group = directory->group(g);
        if (!group) continue;
        auto* top = new QTreeWidgetItem(GroupTV, {QString::fromUtf8(group->name().c_str())});
        top->setFlags(top->flags() & ~Qt::ItemIsUserCheckable);
        // An account in several groups gets an item under each of them; one in no group shows only
        // in the other views.
        for (Account* a : list)
          if (a->isInGroup(group)) addAccountNode(top, a);
      }
    Vexil::Odb::OdbStorage* storage = ModelHost::current().dataStorage();
    CommonRoot* common = storage ? DatabaseRoot::commonOf(storage) : nullptr;
    if (auto* org = common ? dynamic_cast<OrgStructNode*>(common->orgStructRoot()) : nullptr) addOrgNode(nullptr, org, list);
    GroupTV->expandAll();
    OrgTV->expandAll();
    fFilling = false;
    // The run dialog's accounts first, in its order, then the caller's.
    if (fListed)
      for (Vexil::Odb::OdbObject* o : *fListed)
        if (auto* a = dynamic_cast<Account*>(o)) fChecks.setChecked(a, true);
    // Walks the offered list, not fPreselected: that set is sorted by address, which would make
    // the check order arbitrary. A preselected account that is not offered is left unchecked.
    for (Account* a : list)
      if (fPreselected.count(a)) fChecks.setChecked(a, true);
    showStates();
  });
}

void TSelectReportUsersForm::showStates() {
  // The earlier value is put back instead of plain false, so that a call made during a fill would
  // not end the muting too soon.
  const bool wasFilling = fFilling;
  fFilling = true;
  for (int row = 0; row < UserLV->itemCount(); ++row)
    UserLV->setItemChecked(row, fChecks.isChecked(static_cast<Account*>(UserLV->itemObject(row))));
  // An account in two groups and one organisation node has three entries in fNodes besides its row
  // in UserLV, so one click updates four places.
  for (auto& [account, node] : fNodes) node->setCheckState(0, fChecks.isChecked(account) ? Qt::Checked : Qt::Unchecked);
  fFilling = wasFilling;
}

void TSelectReportUsersForm::setAccountChecked(Account* account, bool on) {
  fChecks.setChecked(account, on);
  showStates();
}

void TSelectReportUsersForm::UserLVChange(int row) {
  if (fFilling || row < 0 || row >= UserLV->itemCount()) return;
  setAccountChecked(static_cast<Account*>(UserLV->itemObject(row)), UserLV->itemChecked(row));
}

void TSelectReportUsersForm::treeNodeChanged(QTreeWidgetItem* node) {
  // Qt emits itemChanged for changes made by code as well. Without the fFilling test, the marks
  // set in showStates would come back here and start another round of updates.
  if (fFilling || !node) return;
  auto* account = static_cast<Account*>(node->data(0, Qt::UserRole).value<void*>());
  if (!account) return;
  setAccountChecked(account, node->checkState(0) == Qt::Checked);
}

int TSelectReportUsersForm::execute(ReportObjectList& picked) {
  // FormShow only adds checks, so without this the accounts of the previous opening would stay
  // checked and lead the result. After Cancel the marks remain in fChecks until the next call.
  fChecks.clear();
  if (showModal() != Ui::ModalResult::Ok || fChecks.result().empty()) return 2;
  picked.assign(fChecks.result().begin(), fChecks.result().end());
  return 1;
}

int TSelectReportUsersForm::pickAccounts(const std::vector<Account*>& offered,
                                         const std::vector<Account*>& preselected, std::vector<Account*>& picked) {
  // The run dialog's settings are put back afterwards: it fills them again
  // only when it opens.
  const ReportObjectList* listed = std::exchange(fListed, nullptr);
  // FormShow reads both fields while execute runs, so they are set before it and emptied after it;
  // otherwise the next opening would still be limited to these accounts.
  fOffered = offered;
  fPreselected = std::set<Account*>(preselected.begin(), preselected.end());
  ReportObjectList checked;
  const int answer = execute(checked);
  fOffered.clear();
  fPreselected.clear();
  fListed = listed;
  if (answer != 1) return answer;
  picked.clear();
  for (Vexil::Odb::OdbObject* object : checked)
    if (auto* account = dynamic_cast<Account*>(object)) picked.push_back(account);
  return 1;
}
