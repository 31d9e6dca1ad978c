/*
 * Offers the organisation tree as a modal dialog with a check box on each node and hands back the
 * checked nodes. The constructor only lays out empty widgets; FormShow rebuilds the tree from the
 * current storage, and execute reads the check marks after the dialog has closed. The two share
 * fRootNode, the tree's top item, and the node pointer that each item carries.
 */
#include "SelectReportStructuresForm.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "DbOrgStruct.h"
#include "DbRoot.h"
#include "ModelHost.h"
#include "Ui/ButtonControls.h"
#include "Ui/StatusBar.h"
#include "Ui/TreeView.h"
#include "_OdbStorage.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TSelectReportStructuresForm> SelectReportStructuresForm;

TSelectReportStructuresForm::TSelectReportStructuresForm(QWidget* parent)
    : Ui::Form("SelectReportStructuresForm", "TSelectReportStructuresForm", parent) {
  setWindowTitle(QStringLiteral("Select Report Organisation Structures"));
  setMinimumSize(200, 200);
  resize(360, 320);
  auto* layout = new QHBoxLayout(this);
  TreeView1 = new Ui::TTreeView(this, "TreeView1");
  TreeView1->setHeaderHidden(true);
  layout->addWidget(TreeView1, 1);
  auto* right = new QVBoxLayout();
  OKBtn = new Ui::TButton(this, "OKBtn");
  OKBtn->setText(QStringLiteral("OK"));
  OKBtn->setDefault(true);
  OKBtn->setModalResult(Ui::ModalResult::Ok);
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("Cancel"));
  Button2->setCancel(true);
  Button2->setModalResult(Ui::ModalResult::Cancel);
  right->addWidget(OKBtn);
  right->addWidget(Button2);
  right->addStretch(1);
  layout->addLayout(right);
  StatusBar1 = new Ui::TStatusBar(this, "StatusBar1");
  StatusBar1->hide();
}

void TSelectReportStructuresForm::FormShow() {
  TreeView1->clear();
  // Clearing the tree deletes its items, so the old top item must be forgotten with them. It stays
  // null when there is no storage, common root or organisation root, and execute then answers 2
  // even on OK.
  fRootNode = nullptr;
  Vexil::Odb::OdbStorage* storage = ModelHost::current().dataStorage();
  CommonRoot* common = storage ? DatabaseRoot::commonOf(storage) : nullptr;
  auto* org = common ? dynamic_cast<OrgStructNode*>(common->orgStructRoot()) : nullptr;
  if (!org) return;
  const std::function<QTreeWidgetItem*(QTreeWidgetItem*, OrgStructNode*)> add = [&](QTreeWidgetItem* parent,
                                                                                     OrgStructNode* node) {
    QTreeWidgetItem* item = TreeView1->addNode(parent, QString::fromUtf8(node->getName().c_str()), node, 0);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    const bool listed = fListed && std::find(fListed->begin(), fListed->end(), node) != fListed->end();
    // Qt draws a check box only once a state has been set, so nodes that are not listed get
    // Unchecked explicitly.
    item->setCheckState(0, listed ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < node->getSubNodeCount(); ++i)
      if (OrgStructNode* sub = node->getSubNode(i)) add(item, sub);
    return item;
  };
  fRootNode = add(nullptr, org);
  TreeView1->expandAll();
}

int TSelectReportStructuresForm::execute(ReportObjectList& picked) {
  if (showModal() != Ui::ModalResult::Ok || !fRootNode) return 2;
  ReportObjectList result;
  // Each node is judged by its own mark: a checked parent with two unchecked children adds one
  // entry, and the walk still goes down below an unchecked node.
  const std::function<void(QTreeWidgetItem*)> collect = [&](QTreeWidgetItem* item) {
    if (item->checkState(0) == Qt::Checked)
      result.push_back(static_cast<OrgStructNode*>(Ui::TTreeView::nodeObject(item)));
    for (int i = 0; i < item->childCount(); ++i) collect(item->child(i));
  };
  collect(fRootNode);
  if (result.empty()) return 2;
  picked = std::move(result);
  return 1;
}
