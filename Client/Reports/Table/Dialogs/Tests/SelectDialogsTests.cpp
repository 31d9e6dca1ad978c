// The selection dialogs: one state per account in every place, group nodes
// not checkable, the check order, nothing checked answers 2.
#include <gtest/gtest.h>

#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DialogTestSupport.h"
#include "Ui/ListView.h"
#include "Ui/TreeView.h"

namespace select_dialogs_tests {

class report_select_dialogs : public DialogTest::DialogFixture {
protected:
  // An account can sit under several nodes, so all matches are returned. Nodes are recognised by
  // the object pointer in their user data, not by their text.
  std::vector<QTreeWidgetItem*> nodesOf(QTreeWidget* tree, const Account* account) {
    std::vector<QTreeWidgetItem*> out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      if ((*it)->data(0, Qt::UserRole).value<void*>() == account) out.push_back(*it);
    return out;
  }
  // Returns -1 for an account that is not listed, so the result is a valid row only for accounts
  // the dialog offers.
  int rowOf(const Account* account) {
    for (int r = 0; r < SelectReportUsersForm->UserLV->itemCount(); ++r)
      if (SelectReportUsersForm->UserLV->itemObject(r) == account) return r;
    return -1;
  }
};

TEST_F(report_select_dialogs, AnAccountHasOneStateEverywhere) {
  TSelectReportUsersForm& form = *SelectReportUsersForm;
  // FormShow fills the list and both trees, so node pointers may only be looked up after it.
  form.FormShow();
  // amy is in the Designers group and under the Sales node.
  const std::vector<QTreeWidgetItem*> groupNodes = nodesOf(form.GroupTV, f.amy);
  ASSERT_EQ(groupNodes.size(), 1u);
  const std::vector<QTreeWidgetItem*> orgNodes = nodesOf(form.OrgTV, f.amy);
  ASSERT_EQ(orgNodes.size(), 1u);
  // The check is set in one tree and read in the list and in the other tree; bob shows that other
  // accounts are left alone.
  groupNodes[0]->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(form.UserLV->itemChecked(rowOf(f.amy)));
  EXPECT_EQ(orgNodes[0]->checkState(0), Qt::Checked);
  EXPECT_FALSE(form.UserLV->itemChecked(rowOf(f.bob)));
  // The same link the other way round: a change in the list reaches both trees.
  form.UserLV->setItemChecked(rowOf(f.amy), false);
  EXPECT_EQ(groupNodes[0]->checkState(0), Qt::Unchecked);
  EXPECT_EQ(orgNodes[0]->checkState(0), Qt::Unchecked);
  // Group and organisation nodes are not checkable.
  QTreeWidgetItem* group = form.GroupTV->topLevelItem(0);
  EXPECT_FALSE(group->flags() & Qt::ItemIsUserCheckable);
  EXPECT_FALSE(form.OrgTV->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable);
}

TEST_F(report_select_dialogs, ResultsComeInCheckOrderNothingCheckedAnswersTwo) {
  TSelectReportUsersForm& form = *SelectReportUsersForm;
  const ReportObjectList listed = {f.dan};
  // The form keeps only a pointer to this local list, so it has to be set back to null before the
  // list goes away.
  form.fListed = &listed;
  form.fPreselected = {f.cat};
  ReportObjectList picked = {f.bob};
  // dan and cat are already checked when the dialog opens, listed before preselected, so amy comes
  // third. The earlier content of picked, bob, is replaced and not added to.
  whenShown(form, [&] { form.UserLV->setItemChecked(rowOf(f.amy), true); }, Ui::ModalResult::Ok);
  EXPECT_EQ(form.execute(picked), 1);
  EXPECT_EQ(picked, (ReportObjectList{f.dan, f.cat, f.amy}));
  // Shown again: the listed and preselected start checked, unchecked here answer nothing.
  form.fListed = nullptr;
  form.fPreselected.clear();
  picked = {f.bob};
  whenShown(form, {}, Ui::ModalResult::Ok);
  EXPECT_EQ(form.execute(picked), 2);
  EXPECT_EQ(picked, ReportObjectList{f.bob});

  // The structures dialog follows the same rule: Ok with nothing checked answers 2, like Cancel,
  // and leaves the caller's list as it was.
  whenShown(*SelectReportStructuresForm, {}, Ui::ModalResult::Ok);
  EXPECT_EQ(SelectReportStructuresForm->execute(picked), 2);
  EXPECT_EQ(picked, ReportObjectList{f.bob});
  whenShown(*SelectReportStructuresForm,
            [] { SelectReportStructuresForm->TreeView1->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked); },
            Ui::ModalResult::Ok);
  EXPECT_EQ(SelectReportStructuresForm->execute(picked), 1);
  EXPECT_EQ(picked, ReportObjectList{f.sales});
}

TEST_F(report_select_dialogs, AnotherCallerPicksOnlyFromTheAccountsItOffers) {
  TSelectReportUsersForm& form = *SelectReportUsersForm;
  const ReportObjectList listed = {f.dan};
  form.fListed = &listed;
  std::vector<Account*> picked = {f.cat};
  // These start with values the checks would reject, so the test fails if the action inside the
  // dialog is not run.
  int rows = -1;
  bool bobChecked = false;
  whenShown(form, [&] {
    rows = form.UserLV->itemCount();
    bobChecked = form.UserLV->itemChecked(rowOf(f.bob));
    form.UserLV->setItemChecked(rowOf(f.amy), true);
  }, Ui::ModalResult::Ok);
  // The first list is what may be picked, the second what starts checked. bob therefore comes
  // before amy, and cat, the earlier choice, is replaced.
  EXPECT_EQ(form.pickAccounts({f.amy, f.bob}, {f.bob}, picked), 1);
  EXPECT_EQ(rows, 2) << "only the offered accounts";
  EXPECT_TRUE(bobChecked) << "the preselected start checked, the run dialog's listed do not";
  EXPECT_EQ(picked, (std::vector<Account*>{f.bob, f.amy}));
  // What was offered applies to one call only; left in place, it would narrow the next use of the
  // shared form.
  EXPECT_TRUE(form.fOffered.empty());
  EXPECT_TRUE(form.fPreselected.empty());
  EXPECT_EQ(form.fListed, &listed) << "the run dialog's setting is kept";
  // Cancelled: the earlier choice stays.
  whenShown(form, {}, Ui::ModalResult::Cancel);
  EXPECT_EQ(form.pickAccounts({f.amy}, {}, picked), 2);
  EXPECT_EQ(picked, (std::vector<Account*>{f.bob, f.amy}));
  // The form outlives this test's local list, so the pointer to it is removed.
  form.fListed = nullptr;
}

}  // namespace select_dialogs_tests
